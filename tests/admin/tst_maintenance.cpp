// Emptying tables, backup and shrink on SQLite and PostgreSQL.
#include "admin/TBackUpFrm.h"
#include "admin/TBeginSysFrm.h"
#include "admin/TCompressFrm.h"
#include "app/TDM.h"
#include "db/Query.h"
#include "db/maintenance/BackupPart.h"
#include "db/SqlServerDialect.h"
#include "platform/TextUtil.h"
#include "platform/ui/ScriptedUiServices.h"
#include "users/LoginCheck.h"
#include "support/AppFixture.h"
#include "db/journal/UndoJournal.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads the dialog's PB1 progress bar, which the maintenance dialogs use as their gauge.
int gauge(QWidget& w)
{
    return w.findChild<QProgressBar*>(QStringLiteral("PB1"))->value();
}

// Finds a table's checkbox by its caption and returns nullptr when it is not offered. The tests
// rely on that null to prove a table is missing, and dereference it where the box must exist.
QCheckBox* boxFor(TBeginSysFrm& dlg, const QString& caption)
{
    for (QCheckBox* b : dlg.tableBoxes())
        if (b->text() == caption)
            return b;
    return nullptr;
}

} // namespace

// Drives the empty-tables, backup and shrink dialogs over each backend row. The temporary folder
// holds backup files shared by the tests of one run.
class TestMaintenance : public QObject {
    Q_OBJECT

    QTemporaryDir files;

    // Backs up through the dialog; returns the last message.
    QString backUp(AppFixture& app, const QString& path)
    {
        // Runs one backup click on a fresh dialog and keeps its status text and gauge for the
        // caller. The message count is taken before the click so that an old message is never
        // returned as this click's.
        TBackUpFrm dlg(app.host());
        dlg.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(path);
        const size_t before = app.script().messages.size();
        dlg.BitBtn1Click();
        m_status = dlg.statusText();
        m_gauge = gauge(dlg);
        // Returns an empty string when the click added no message.
        return app.script().messages.size() > before ? app.script().last()->text : QString();
    }
    QString m_status;
    // Starts at -1 so that a test reading it before any backup cannot be mistaken for a real gauge
    // of 0 or 100.
    int m_gauge = -1;

private slots:
    // Each row from addBackendRows runs the test once more on another backend.
    void initialiseEmptiesOnlyTheCheckedTables_data() { addBackendRows(); }
    void initialiseEmptiesOnlyTheCheckedTables()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        auto& db = app.db();
        // Gives Bd_付油记录 a row, so the emptying can be seen on it as well as on the sales table.
        db.exec(QStringLiteral("insert into Bd_付油记录 (客户名称) values ('北京燃气公司')"));
        const int customers = db.count(QStringLiteral("Bd_客户名称"));
        const int users = db.count(QStringLiteral("Bd_用户注册"));
        QVERIFY(db.count(QStringLiteral("Bd_销售记录")) > 0 && customers > 0);

        TBeginSysFrm dlg(app.host());
        const QList<QCheckBox*> boxes = dlg.tableBoxes();
        // The layout check below reads the first five boxes, and the gauge check uses the total
        // count, so at least ten are required.
        QVERIFY(boxes.size() >= 10);
        // Three to a row, 150 apart, rows 50 apart.
        const QPoint expected[] = {{10, 30}, {160, 30}, {310, 30}, {10, 80}, {160, 80}};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(boxes[i]->objectName(), QStringLiteral("Check%1").arg(i));
            QCOMPARE(boxes[i]->pos(), expected[i]);
            QCOMPARE(boxes[i]->width(), 200);
        }
        QVERIFY(boxFor(dlg, QStringLiteral("用户注册")));

        // Cancel: nothing happens.
        boxFor(dlg, QStringLiteral("销售记录"))->setChecked(true);
        boxFor(dlg, QStringLiteral("付油记录"))->setChecked(true);
        // The queued Cancel refuses the confirmation, so the first click ends after the question
        // and the sales rows remain.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        dlg.BitBtn1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("初始化数据后数据将被清空,你确定要初始化这些表格数据吗?"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示!"));
        QVERIFY(db.count(QStringLiteral("Bd_销售记录")) > 0);

        // Nothing is queued for the second click, and the run goes through to its completion
        // message.
        dlg.BitBtn1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("数据初始化完毕!"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(db.count(QStringLiteral("Bd_销售记录")), 0);
        QCOMPARE(db.count(QStringLiteral("Bd_付油记录")), 0);
        // Unchecked tables keep their exact counts, which shows that only the checked tables were
        // emptied.
        QCOMPARE(db.count(QStringLiteral("Bd_客户名称")), customers);
        QCOMPARE(db.count(QStringLiteral("Bd_用户注册")), users);
        QCOMPARE(app.logRows(QStringLiteral("初始化")), 1);
        // The gauge stands at the last box's step: its place among all components.
        const int components = 6 + int(boxes.size());
        QCOMPARE(gauge(dlg), (components - 1) * 100 / components);
    }

    // Emptying the users and their menu groups puts the delivered admin back:
    // someone can still log in. The menu tables and the undo journal are not offered.
    void initialiseKeepsAdmin_data() { addBackendRows(); }
    void initialiseKeepsAdmin()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        auto& db = app.db();
        // An extra user and a changed admin password are set first. After the emptying, only the
        // delivered admin with an empty password can log in.
        db.exec(QStringLiteral("insert into Bd_用户注册 (用户名称) values ('zhang')"));
        db.exec(QStringLiteral("update Bd_用户注册 set 用户密码='changed' where 用户名称='admin'"));
        TBeginSysFrm dlg(app.host());
        // The menu tables and the undo journal tables are never offered, so they cannot be emptied
        // by this dialog.
        QVERIFY(!boxFor(dlg, QStringLiteral("2建立系统主菜单")));
        QVERIFY(!boxFor(dlg, QStringLiteral("3建立系统子菜单")));
        QVERIFY(!boxFor(dlg, QStringLiteral("7撤销日志")));
        QVERIFY(!boxFor(dlg, QStringLiteral("8撤销内容")));
        boxFor(dlg, QStringLiteral("用户注册"))->setChecked(true);
        boxFor(dlg, QStringLiteral("5用户菜单权限"))->setChecked(true);
        dlg.BitBtn1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("数据初始化完毕!"));
        // A single user remains, the restored admin, while zhang is gone and the main menu still
        // has rows.
        QCOMPARE(db.count(QStringLiteral("Bd_用户注册")), 1);
        QVERIFY(db.count(QStringLiteral("Bd_2建立系统主菜单")) > 0);
        // Logging in with an empty password succeeds only because the changed password went away
        // with the emptied table.
        const std::optional<LoginGrant> admin =
            LoginCheck::check(app.dm(), QStringLiteral("admin"), QString());
        QVERIFY(admin);
        // The restored admin has all 11 rights set and 5 groups, so the login is usable and not an
        // empty shell.
        QCOMPARE(admin->rights.size(), 11);
        for (auto it = admin->rights.cbegin(); it != admin->rights.cend(); ++it)
            QVERIFY2(it.value(), qPrintable(it.key()));
        QCOMPARE(admin->groups.size(), 5);
        QCOMPARE(app.logRows(QStringLiteral("初始化")), 1);
    }

    // Each emptied table is a step of the undo journal: undoing it brings
    // every row back, and takes out the admin put back.
    void initialiseCanBeUndone_data() { addBackendRows(); }
    void initialiseCanBeUndone()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        auto& db = app.db();
        db.exec(QStringLiteral("insert into Bd_用户注册 (用户名称) values ('zhang')"));
        // Snapshots a table as rows ordered by key, so the lists before and after the undo can be
        // compared exactly.
        const auto rowsOf = [&app](const QString& table) { return rowsByKey(app.dm().connectionName(), table); };
        const QList<QVariantList> users = rowsOf(QStringLiteral("Bd_用户注册"));
        const QList<QVariantList> customers = rowsOf(QStringLiteral("Bd_客户名称"));
        TBeginSysFrm dlg(app.host());
        boxFor(dlg, QStringLiteral("用户注册"))->setChecked(true);
        boxFor(dlg, QStringLiteral("客户名称"))->setChecked(true);
        dlg.BitBtn1Click();
        QCOMPARE(db.count(QStringLiteral("Bd_客户名称")), 0);
        // One journal step for each emptied table, each recorded as 初始化 by admin.
        const QList<UndoJournal::Step> steps = UndoJournal::recentSteps(app.dm().connectionName(), app.dm().dialect());
        QCOMPARE(steps.size(), 2);
        for (const UndoJournal::Step& s : steps) {
            QCOMPARE(s.operation, QStringLiteral("初始化"));
            QCOMPARE(s.operatorName, QStringLiteral("admin"));
            UndoJournal::undo(app.dm().connectionName(), app.dm().dialect(), s.id, QStringLiteral("admin"));
        }
        // After both undos the users list equals the snapshot: zhang is back and the admin put
        // back by the emptying is not doubled.
        QCOMPARE(rowsOf(QStringLiteral("Bd_用户注册")), users);
        QCOMPARE(rowsOf(QStringLiteral("Bd_客户名称")), customers);
    }

    void initialiseStopsAtAFailure()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // The trigger aborts every delete on the customers table with its own text. The emptying
        // must show that text as an error, skip the completion message, and write no log row.
        app.db().exec(QStringLiteral("create trigger keep before delete on Bd_客户名称 begin select raise(abort, '不能删除'); end"));
        TBeginSysFrm dlg(app.host());
        boxFor(dlg, QStringLiteral("客户名称"))->setChecked(true);
        dlg.BitBtn1Click();
        QVERIFY(app.script().last()->isError);
        QVERIFY(app.script().last()->text.contains(QStringLiteral("不能删除")));
        QVERIFY(!app.script().texts().contains(QStringLiteral("数据初始化完毕!")));
        QCOMPARE(app.logRows(QStringLiteral("初始化")), 0);
    }

    void backupRestoreRoundTrip_data() { addBackendRows(); }
    void backupRestoreRoundTrip()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        // The file name carries the backend number, so the rows of one run do not share a backup
        // in the common temporary folder.
        const QString path = files.filePath(QStringLiteral("round%1.bak").arg(backend));
        const int rows = app.db().count(QStringLiteral("Bd_销售记录"));

        // Blanks around the path are trimmed before it is used. The backup reports success with
        // status 数据库备份成功！ and a full gauge.
        QCOMPARE(backUp(app, QStringLiteral("  ") + path + QStringLiteral("  ")), QStringLiteral("备份成功！"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(m_status, QStringLiteral("数据库备份成功！"));
        QCOMPARE(m_gauge, 100);
        QCOMPARE(app.logRows(QStringLiteral("数据备份")), 1);

        app.db().exec(QStringLiteral("delete from Bd_销售记录"));
        // The restore goes straight through the maintenance object, with no dialog involved.
        app.dm().maintenance().restore(app.dm().connectionName(), app.dm().DatabaseName, path);
        QCOMPARE(app.db().count(QStringLiteral("Bd_销售记录")), rows);

        // A second backup to the same file replaces the first.
        app.db().exec(QStringLiteral("delete from Bd_销售记录"));
        QCOMPARE(backUp(app, path), QStringLiteral("备份成功！"));
        app.db().exec(QStringLiteral("insert into Bd_销售记录 (客户) values ('后来')"));
        app.dm().maintenance().restore(app.dm().connectionName(), app.dm().DatabaseName, path);
        QCOMPARE(app.db().count(QStringLiteral("Bd_销售记录")), 0);
        // No .part- file is left once a backup has finished.
        QVERIFY(QDir(files.path()).entryList({QStringLiteral("*.part-*")}).isEmpty());
    }

    // A backup that was killed left its part file and journals behind: the
    // next backup into that folder removes them, but not the part file of a
    // backup that is still being written, nor files that only look alike.
    void staleBackupPartsRemoved_data() { addBackendRows(); }
    void staleBackupPartsRemoved()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QTemporaryDir dir;
        // The leftovers follow the pattern "<name>.part-<8 hex digits>", optionally followed by
        // -journal or -wal, and all three are removed. notes.part-1.txt only resembles them and
        // stays.
        const QStringList left{QStringLiteral("old.bak.part-0badc0de"), QStringLiteral("old.bak.part-0badc0de-journal"),
                               QStringLiteral("a.bak.part-12345678-wal")};
        for (const QString& name : left + QStringList{QStringLiteral("notes.part-1.txt")}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        // While this object lives, its part file is in the folder, as the expected listing shows.
        // That file and its journal count as a backup still in progress and must survive.
        const BackupPart writing(dir.filePath(QStringLiteral("other.bak")));
        QFile busyJournal(writing.path() + QStringLiteral("-journal"));
        QVERIFY(busyJournal.open(QIODevice::WriteOnly));
        busyJournal.close();

        QCOMPARE(backUp(app, dir.filePath(QStringLiteral("a.bak"))), QStringLiteral("备份成功！"));
        QStringList expected{QStringLiteral("a.bak"), QStringLiteral("notes.part-1.txt"), QFileInfo(writing.path()).fileName(),
                             QFileInfo(writing.path()).fileName() + QStringLiteral("-journal")};
        expected.sort();
        // The exact listing, sorted by name, proves that nothing else was left and nothing else
        // was removed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    }

    void backupPathAndFailure()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // A blank path: the user is told that a path is needed; nothing is written or logged.
        QCOMPARE(backUp(app, QStringLiteral("   ")), QStringLiteral("请先输入数据备份路径，或者点击“...”选择备份文件的位置！"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(m_gauge, 0);
        QCOMPARE(app.logRows(QStringLiteral("数据备份")), 0);

        // The chooser's file gets the default extension.
        {
            TBackUpFrm dlg(app.host());
            // The chooser returns a name without an extension, and the dialog appends .bak to it.
            app.script().fileNames.push_back(files.filePath(QStringLiteral("每日")));
            dlg.BitBtn3Click();
            QCOMPARE(dlg.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), files.filePath(QStringLiteral("每日.bak")));
        }

        // A folder that does not exist.
        QVERIFY(backUp(app, files.filePath(QStringLiteral("没有/a.bak"))).startsWith(QStringLiteral("没有备份成功！")));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(m_status, QStringLiteral("数据库没有备份成功！"));
        QCOMPARE(m_gauge, 0);
        QCOMPARE(app.logRows(QStringLiteral("数据备份")), 0);
    }

    void sqlServerStatements()
    {
        // Checks only the statement text the SQL Server dialect builds, so no server connection is
        // needed.
        const SqlServerDialect ms;
        QCOMPARE(ms.listTablesLike(QStringLiteral("Bd_%")),
                 QStringLiteral("Select  Name   From   Sysobjects   where   Name like 'Bd_%'"));
        QCOMPARE(ms.deleteAllRows(QStringLiteral("BD_付油记录")), QStringLiteral("delete  BD_付油记录"));
    }

    void shrink_data() { addBackendRows(); }
    void shrink()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TCompressFrm dlg(app.host());
        dlg.BitBtn1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("数据库压缩成功！"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(gauge(dlg), 100);
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("如果数据容量比较大，这个过程会比较慢，请您稍微等待，正在压缩修复中......"));
        QCOMPARE(app.logRows(QStringLiteral("数据压缩")), 1);

        // Inside an open transaction the engine refuses.
        QSqlDatabase db = QSqlDatabase::database(app.dm().connectionName());
        QVERIFY(db.transaction());
        dlg.BitBtn1Click();
        db.rollback();
        QVERIFY(app.script().last()->text.startsWith(QStringLiteral("系统出错，数据库压缩失败！")));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        // On failure the gauge goes back to 0 and the log keeps only the earlier successful
        // shrink.
        QCOMPARE(gauge(dlg), 0);
        QCOMPARE(app.logRows(QStringLiteral("数据压缩")), 1);
    }
};

QTEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
