/*
 * Carries out one parsed command for a logged-in user and turns its outcome into an exit status.
 * runCliCommand builds a temporary Command whose run first checks the user's rights for the
 * command and for the named table, then dispatches to one method per command. A DbError thrown
 * from any of them becomes Failed with its message. Progress, errors and results go through
 * CliOutput, while query writes its CSV straight to stdout. Export, backup and restore write their
 * log entry only after the work has returned.
 */
#include "CliCommands.h"

#include "CliOutput.h"
#include "CliSession.h"
#include "SystemCheck.h"
#include "TableRows.h"

#include "admin/backup/ScheduledBackup.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "db/journal/UndoJournal.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "mainwin/gridio/TableExport.h"
#include "mainwin/gridio/TableImport.h"
#include "platform/spreadsheet/ExportWriters.h"
#include "platform/spreadsheet/SheetTypes.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace tabulon::spreadsheet;

namespace {

// What each command needs: a toolbar right, or the menu item of a dialog.
struct Needs {
    QString right;      // 导出, 导入, 查询
    QString menuItem;   // 备份数据库, 恢复数据库, 压缩数据库
};

// An empty right or menu item means run skips that check. Any command not named here, which for a
// request from parseCliArguments can only be check, needs the 压缩数据库 menu item.
Needs needsOf(const QString& command)
{
    if (command == QLatin1String("export"))
        return {QStringLiteral("导出"), {}};
    if (command == QLatin1String("import"))
        return {QStringLiteral("导入"), {}};
    if (command == QLatin1String("query"))
        return {QStringLiteral("查询"), {}};
    if (command == QLatin1String("backup"))
        return {{}, QStringLiteral("备份数据库")};
    if (command == QLatin1String("restore"))
        return {{}, QStringLiteral("恢复数据库")};
    return {{}, QStringLiteral("压缩数据库")};   // check: the maintenance that repairs
}

// Types other than the four listed are shown and written as text.
ColumnKind kindOf(FieldType type)
{
    switch (type) {
    case FieldType::Int: return ColumnKind::Integer;
    case FieldType::Float: return ColumnKind::Float;
    case FieldType::DateTime: return ColumnKind::DateTime;
    case FieldType::Boolean: return ColumnKind::Boolean;
    default: return ColumnKind::Text;
    }
}

class Command {
public:
    Command(const CliRequest& r, TDM& dm, const CliSession& session, CliOutput& out)
        : r_(r), dm_(dm), session_(session), out_(out)
    {
    }

    int run()
    {
        // Rights are checked in a fixed order (command right, menu item, then table) before any
        // database work. The table name is trimmed for the check but shown as given in the
        // message. Refusals return RightRefused, not Failed.
        const Needs needs = needsOf(r_.command);
        if (!needs.right.isEmpty() && !session_.hasRight(needs.right))
            return refuse(QStringLiteral("用户 %1 没有“%2”的权限").arg(session_.userName(), needs.right));
        if (!needs.menuItem.isEmpty() && !session_.mayOpen(needs.menuItem))
            return refuse(QStringLiteral("用户 %1 没有“%2”的权限").arg(session_.userName(), needs.menuItem));
        if (!r_.table.isEmpty() && !session_.mayOpen(r_.table.trimmed()))
            return refuse(QStringLiteral("用户 %1 不能使用表格 %2").arg(session_.userName(), r_.table));
        try {
            if (r_.command == QLatin1String("export"))
                return exportRows();
            if (r_.command == QLatin1String("import"))
                return importRows();
            if (r_.command == QLatin1String("query"))
                return queryRows();
            if (r_.command == QLatin1String("backup"))
                return r_.scheduled ? scheduledBackup() : backup();
            if (r_.command == QLatin1String("restore"))
                return restore();
            return check();
        } catch (const DbError& e) {
            out_.error(e.message());
            return CliExit::Failed;
        }
    }

private:
    // Both refuse and fail write through CliOutput::error, which first closes an open progress
    // line.
    int refuse(const QString& text)
    {
        out_.error(text);
        return CliExit::RightRefused;
    }

    int fail(const QString& text)
    {
        out_.error(text);
        return CliExit::Failed;
    }

    void log(const QString& operation, const QString& record = {})
    {
        dm_.WriteLog(session_.userName(), operation, record);
    }

    // The table's rows as the options narrow them; nullopt (message given) when they cannot.
    std::optional<TableRows> rows(int* status)
    {
        // status is written only on failure, so callers start it at Ok; a problem reported by
        // select is a usage error, not a failure.
        TableRows t = TableRows::read(dm_.connectionName(), dm_.dialect(), r_.table);
        const QString problem = t.select(dm_.dialect(), r_.likeField, r_.likeValue, r_.from, r_.to);
        if (!problem.isEmpty()) {
            out_.error(problem);
            *status = CliExit::Usage;
            return std::nullopt;
        }
        return t;
    }

    int exportRows()
    {
        // The writer is chosen from the file's suffix alone, e.g. out.xlsx gives xlsx; an unknown
        // suffix is refused before the table is read.
        const std::optional<ExportFormat> format = formatFromExtension(QFileInfo(r_.file).suffix());
        if (!format) {
            out_.error(QStringLiteral("不认识文件 %1 的格式：扩展名应为 xls、xlsx、csv、htm、rtf 或 txt").arg(r_.file));
            return CliExit::Usage;
        }
        int status = CliExit::Ok;
        const std::optional<TableRows> t = rows(&status);
        if (!t)
            return status;
        TableExport::Source source{dm_.connectionName(), t->statement, {}, t->types};
        for (int c = 0; c < t->columns.size(); ++c)
            source.columns.append({c, t->columns.at(c)});
        int written = 0;
        // The callback always returns true, so this export is never stopped from the progress
        // side.
        const SheetError e = TableExport::write(source, r_.file, *format, [&](int done) {
            written = done;
            out_.progress(QStringLiteral("已导出 %1 行").arg(done));
            return true;
        });
        // On failure nothing is logged; fail still ends the progress line.
        if (e)
            return fail(QStringLiteral("没有导出成功：") + e.message);
        out_.endProgress();
        log(QStringLiteral("导出"), t->caption + QStringLiteral("表格"));
        return CliExit::Ok;
    }

    int importRows()
    {
        const TableRows t = TableRows::read(dm_.connectionName(), dm_.dialect(), r_.table);
        TableImport::Target target{dm_.connectionName(), &dm_.dialect(), t.table, {}, session_.userName()};
        // mid(1) leaves the first column of TableRows out of the imported fields.
        for (const QString& column : t.columns.mid(1))
            target.fields.append({column, t.types.value(column)});
        const QString name = QFileInfo(r_.file).fileName();
        const TableImport::Outcome outcome = TableImport::importFile(
            target, r_.file,
            [&] { log(QStringLiteral("导入"), t.caption + QStringLiteral("表格")); },   // with the rows, or not at all
            [&](TableImport::Stage stage, int done, int total) {
                // The Reading stage names the file. Later stages show done out of total when a
                // total is known, e.g. 已导入 500 / 2000 行, and otherwise the count alone.
                if (stage == TableImport::Stage::Reading)
                    out_.progress(QStringLiteral("正在读取 %1").arg(name));
                else if (total > 0)
                    out_.progress(QStringLiteral("已导入 %1 / %2 行").arg(done).arg(total));
                else
                    out_.progress(QStringLiteral("已导入 %1 行").arg(done));
                return true;
            });
        if (!outcome.ok())
            return fail(QStringLiteral("数据没有导入成功：") + outcome.detail);
        out_.endProgress();
        out_.result(QStringLiteral("已导入 %1 行").arg(outcome.rows));
        return CliExit::Ok;
    }

    int queryRows()
    {
        int status = CliExit::Ok;
        const std::optional<TableRows> t = rows(&status);
        if (!t)
            return status;
        // A forward-only cursor on the existing connection, which database is asked not to open.
        // After a header line of the column names, each row is turned to text by its column kind
        // and passed through csvField.
        QSqlQuery cursor(QSqlDatabase::database(dm_.connectionName(), false));
        cursor.setForwardOnly(true);
        if (!cursor.exec(t->statement))
            return fail(DbError::engineText(cursor.lastError()));
        QList<ColumnKind> kinds;
        QStringList titles;
        for (const QString& c : t->columns) {
            kinds << kindOf(t->types.value(c));
            titles << csvField(c);
        }
        QByteArray block = titles.join(QLatin1Char(',')).toUtf8() + '\n';
        QStringList cells;
        while (cursor.next()) {
            cells.clear();
            for (int c = 0; c < kinds.size(); ++c)
                cells << csvField(shownText(kinds.at(c), cursor.value(c)));
            block += cells.join(QLatin1Char(',')).toUtf8() + '\n';
            // Output collects in a block that is written once it passes 65536 bytes, so memory
            // stays bounded however many rows come back; the last partial block is written after
            // the loop.
            if (block.size() > (1 << 16)) {
                fwrite(block.constData(), 1, size_t(block.size()), stdout);
                block.clear();
            }
        }
        // next() returns false both at the end and on an error, so the error is checked here;
        // blocks already written stay on stdout.
        if (cursor.lastError().isValid())
            return fail(QStringLiteral("读取数据时出错：") + DbError::engineText(cursor.lastError()));
        fwrite(block.constData(), 1, size_t(block.size()), stdout);
        // A failed flush of stdout is a failure, not a silent success.
        if (fflush(stdout) != 0)
            return fail(QStringLiteral("标准输出无法写入"));
        return CliExit::Ok;
    }

    int backup()
    {
        out_.progress(QStringLiteral("正在备份数据库"));
        // The backup is read back and verified before the log entry is written; if either step
        // throws, run reports Failed and nothing is logged.
        dm_.maintenance().backup(dm_.connectionName(), dm_.DatabaseName, r_.file);
        out_.progress(QStringLiteral("正在检查备份文件"));
        dm_.maintenance().verify(dm_.connectionName(), dm_.DatabaseName, r_.file);
        out_.endProgress();
        log(QStringLiteral("数据备份"));
        return CliExit::Ok;
    }

    int scheduledBackup()
    {
        // Receives the current time and reports its lines as progress; on success the file it
        // wrote is printed on stdout.
        const ScheduledBackup::Result result =
            ScheduledBackup::run(dm_, session_.userName(), QDateTime::currentDateTime(),
                                 [&](const QString& line) { out_.progress(line); });
        if (!result.ok)
            return fail(QStringLiteral("定时备份没有成功：") + result.error);
        out_.endProgress();
        out_.result(result.file);
        return CliExit::Ok;
    }

    int restore()
    {
        // A missing file fails before the database is asked about other users. --force skips only
        // the other-users check and, further down, a failed safety backup.
        if (!QFileInfo(r_.file).isFile())
            return fail(QStringLiteral("备份文件不存在：%1").arg(r_.file));
        if (!r_.force && dm_.maintenance().othersPresent(dm_.connectionName())) {
            out_.error(QStringLiteral("有其他程序正在使用数据库，没有恢复：请先关闭主程序和各个客户端，或者加 --force"));
            return CliExit::InUse;
        }
        // The database about to be replaced is backed up first, so that the restore can be undone.
        out_.progress(QStringLiteral("正在备份现在的数据库"));
        QString safetyBackup;
        // Without --force, a failed safety backup stops before anything is restored; with it, the
        // restore goes ahead and safetyBackup stays empty.
        try {
            safetyBackup = PreRestoreBackup::take(dm_.connectionName(), dm_.dialect().backend(), dm_.DatabaseName, dm_.AppDir);
        } catch (const DbError& e) {
            out_.endProgress();
            if (!r_.force)
                return fail(QStringLiteral("恢复前没有能备份现在的数据库，没有恢复：%1\n"
                                           "加 --force 可以不备份就恢复，但以后将没有办法回到现在的数据")
                                .arg(e.message()));
            out_.error(QStringLiteral("恢复前没有能备份现在的数据库（--force：不备份就恢复）：%1").arg(e.message()));
        }
        out_.progress(QStringLiteral("正在恢复数据库"));
        dm_.maintenance().restore(dm_.connectionName(), dm_.DatabaseName, r_.file);
        out_.endProgress();
        log(QStringLiteral("数据恢复"));
        // With no safety backup there is nothing to record in the undo journal, so the command
        // ends here.
        if (safetyBackup.isEmpty())
            return CliExit::Ok;
        // The restored database's journal names the backup that takes the restore back.
        try {
            // The journal is ensured in the database just restored before the restore is recorded
            // in it. A failure here only warns and the status stays Ok, since the data has already
            // been replaced.
            DeliveredDatabase::ensureUndoJournal(dm_.connectionName(), dm_.dialect());
            UndoJournal::recordRestore(dm_.connectionName(), session_.userName(), safetyBackup);
        } catch (const DbError& e) {
            out_.error(QStringLiteral("数据库已经恢复，但是没有写入撤销日志：%1").arg(e.message()));
        }
        out_.result(QStringLiteral("恢复前的数据库备份在 %1").arg(safetyBackup));
        return CliExit::Ok;
    }

    int check()
    {
        const QStringList problems = SystemCheck::run(dm_, [&](const QString& line) { out_.progress(line); });
        out_.endProgress();
        // Each problem goes to stderr on its own line; any problem at all makes the status Failed.
        for (const QString& p : problems)
            out_.error(p);
        if (!problems.isEmpty())
            return CliExit::Failed;
        out_.result(QStringLiteral("检查完毕，数据库和系统表格没有发现问题"));
        return CliExit::Ok;
    }

    // Held by reference; the Command built in runCliCommand lasts only for that one call, within
    // the lifetime of the caller's objects.
    const CliRequest& r_;
    TDM& dm_;
    const CliSession& session_;
    CliOutput& out_;
};

} // namespace

int runCliCommand(const CliRequest& request, TDM& dm, const CliSession& session, CliOutput& out)
{
    return Command(request, dm, session, out).run();
}
