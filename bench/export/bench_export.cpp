// Times the grid export of the record editor in every format and the import of
// the files it wrote, over a table of 100,000 rows, against the engine reading
// the same rows through a forward cursor and writing them with one prepared
// insert per row in one transaction. SQLite always; PostgreSQL as well when
// TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DB name a server.
// .xls holds at most 65,535 rows, so it is timed on that many.
// Usage: tabulon_bench_export [rows]   (default 100000)
#include "app/TDM.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/GridExport.h"
#include "mainwin/gridio/TableImport.h"
#include "mainwin/TMainForm.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <functional>
#include "bench/PeakMemory.h"

using namespace tabulon::spreadsheet;

namespace {

constexpr int kXlsRows = 65535;
QTextStream out(stdout);


[[noreturn]] void fail(const QString& what)
{
    QTextStream(stderr) << what << "\n";
    std::exit(1);
}

qint64 timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.elapsed();
}

QString ratio(qint64 ours, qint64 engine)
{
    return engine > 0 ? QString::number(double(ours) / double(engine), 'f', 1) + 'x' : QStringLiteral("-");
}

void row(const QString& what, int rows, qint64 ms, qint64 engineMs)
{
    out << qSetFieldWidth(30) << Qt::left << what << qSetFieldWidth(9) << rows << ms << engineMs
        << qSetFieldWidth(8) << ratio(ms, engineMs) << qSetFieldWidth(0) << peakRssKb() << "\n";
    out.flush();
}

const QString kColumns = QStringLiteral("客户,品名,数量,单价,日期,已结算,备注");

// The rows to write: what the engine is timed on and what the import reads back.
QList<QVariantList> salesRows(int n)
{
    QList<QVariantList> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append({QStringLiteral("客户%1").arg(i % 5000), QStringLiteral("品名%1").arg(i % 7), i % 1000, 7.5 + (i % 300) / 100.0,
                     QStringLiteral("2024-03-05 14:30:00"), i % 2, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))});
    return rows;
}

// The engine writing the rows: one prepared insert per row, in one transaction.
qint64 engineWrite(const QString& connection, const QList<QVariantList>& rows)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    return timed([&] {
        db.transaction();
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("insert into Bd_销售记录 (") + kColumns + QStringLiteral(") values (?,?,?,?,?,?,?)")))
            fail(q.lastError().text());
        for (const QVariantList& r : rows) {
            for (int c = 0; c < r.size(); ++c)
                q.bindValue(c, r.at(c));
            if (!q.exec())
                fail(q.lastError().text());
        }
        db.commit();
    });
}

// The engine reading a statement's rows through a forward cursor, every value.
qint64 engineRead(const QString& connection, const QString& statement, int* count)
{
    return timed([&] {
        QSqlQuery q(QSqlDatabase::database(connection));
        q.setForwardOnly(true);
        if (!q.exec(statement))
            fail(q.lastError().text());
        const int n = q.record().count();
        int rows = 0;
        QVariant sink;
        while (q.next()) {
            for (int c = 0; c < n; ++c)
                sink = q.value(c);
            ++rows;
        }
        *count = rows;
    });
}

void clearSales(const QString& connection)
{
    Query::exec(connection, {QStringLiteral("delete from Bd_销售记录")});
}

void bench(Backend backend, const QString& connection, const QString& dir, int rows)
{
    TDM dm(dir);
    dm.useBackend(backend);
    ScriptedUiServices script;
    DeliveredDatabase::create(connection, dm.dialect());
    clearSales(connection);

    out << "\n" << BackendName::of(backend) << ", " << rows << " rows\n";
    out << qSetFieldWidth(30) << Qt::left << "step" << qSetFieldWidth(9) << "rows" << "ms" << "engine_ms"
        << qSetFieldWidth(8) << "ratio" << qSetFieldWidth(0) << "peak_rss_kb\n";
    const QList<QVariantList> data = salesRows(rows);
    const qint64 write = engineWrite(connection, data);
    row(QStringLiteral("engine write (reference)"), rows, write, write);

    TMainForm form(dm);
    form.setOperator(QStringLiteral("admin"));
    form.session().RecentRowCount = QString::number(rows * 2);
    form.session().CurrentTable = QStringLiteral("Bd_销售记录");
    form.session().CurrentDefTable = QStringLiteral("Bsys_销售记录");
    TTabulonFrm* ed = TTabulonFrm::openIn(form, QStringLiteral("销售记录"));
    if (!ed)
        fail(QStringLiteral("no editor"));
    ed->buildNow();
    const QString statement = ed->ADOQuery1->statement();
    QHash<QString, FieldType> types{{QStringLiteral("编号"), FieldType::Int}};
    for (int k = 0; k < ed->FieldNames.size(); ++k)
        types.insert(ed->FieldNames.at(k), FieldTypes::match(ed->FieldTypes.at(k)));

    int count = 0;
    const qint64 read = engineRead(connection, statement, &count);
    if (count != rows)
        fail(QStringLiteral("read %1 rows").arg(count));
    const QString xlsStatement = dm.dialect().selectTop(QStringLiteral("SELECT  top %1 ").arg(kXlsRows) + ed->ColumnList
                                                        + QStringLiteral(" FROM Bd_销售记录 ORDER  BY 创建日期 DESC"));
    int xlsCount = 0;
    const qint64 xlsRead = engineRead(connection, xlsStatement, &xlsCount);
    row(QStringLiteral("engine read (reference)"), rows, read, read);

    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Txt, ExportFormat::Htm, ExportFormat::Rtf, ExportFormat::Xlsx,
                           ExportFormat::Xls}) {
        const bool xls = f == ExportFormat::Xls;
        const QString path = dir + QStringLiteral("/export.") + formatExtension(f);
        SheetError e;
        const qint64 ms = timed([&] {
            e = GridExport::writeGrid(dm.connectionName(), ed->DBGrid1, xls ? xlsStatement : statement, types, path, f);
        });
        if (e)
            fail(e.message);
        row(QStringLiteral("export ") + formatExtension(f), xls ? xlsCount : rows, ms, xls ? xlsRead : read);
    }

    // Files for the import: the visible fields without 编号.
    ed->DBGrid1->setColumnHidden(0, true);
    TableImport::Target target{connection, &dm.dialect(), QStringLiteral("Bd_销售记录"), {}};
    for (int k = 0; k < ed->FieldNames.size(); ++k)
        target.fields.append({ed->FieldNames.at(k), FieldTypes::match(ed->FieldTypes.at(k))});
    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Xls}) {
        const bool xls = f == ExportFormat::Xls;
        const QString path = dir + QStringLiteral("/import.") + formatExtension(f);
        if (const SheetError e = GridExport::writeGrid(dm.connectionName(), ed->DBGrid1, xls ? xlsStatement : statement, types, path, f))
            fail(e.message);
    }
    ed->ADOQuery1->close();
    form.mdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const qint64 xlsWrite = [&] {
        clearSales(connection);
        return engineWrite(connection, data.mid(0, xlsCount));
    }();
    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Xls}) {
        const bool xls = f == ExportFormat::Xls;
        const QString path = dir + QStringLiteral("/import.") + formatExtension(f);
        SheetData sheet;
        const qint64 readFile = timed([&] { readSheetFile(path, sheet); });
        clearSales(connection);
        TableImport::Outcome o;
        const qint64 ms = timed([&] { o = TableImport::importFile(target, path); });
        if (!o.ok())
            fail(o.detail);
        row(QStringLiteral("import ") + formatExtension(f), o.rows, ms, xls ? xlsWrite : write);
        row(QStringLiteral("  of which reading the file"), int(sheet.rows.size()), readFile, xls ? xlsWrite : write);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    // The data module closes and removes the connection DE_Voz when a run ends.
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DE_Voz"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        if (!db.open())
            fail(db.lastError().text());
    }
    bench(Backend::Sqlite, QStringLiteral("DE_Voz"), dir.path(), rows);

    if (!qEnvironmentVariableIsEmpty("TABULON_TEST_PG_HOST")) {
        QTemporaryDir pgDir;
        const QString schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("DE_Voz"));
            db.setHostName(qEnvironmentVariable("TABULON_TEST_PG_HOST"));
            db.setPort(qEnvironmentVariable("TABULON_TEST_PG_PORT").toInt());
            db.setUserName(qEnvironmentVariable("TABULON_TEST_PG_USER"));
            db.setPassword(qEnvironmentVariable("TABULON_TEST_PG_PASSWORD"));
            db.setDatabaseName(qEnvironmentVariable("TABULON_TEST_PG_DB"));
            if (!db.open())
                fail(db.lastError().text());
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("set client_min_messages to warning")) || !q.exec(QStringLiteral("create schema ") + schema)
                || !q.exec(QStringLiteral("set search_path to ") + schema))
                fail(q.lastError().text());
        }
        bench(Backend::Postgres, QStringLiteral("DE_Voz"), pgDir.path(), rows);
        // The schema goes with a connection of its own.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_cleanup"));
            db.setHostName(qEnvironmentVariable("TABULON_TEST_PG_HOST"));
            db.setPort(qEnvironmentVariable("TABULON_TEST_PG_PORT").toInt());
            db.setUserName(qEnvironmentVariable("TABULON_TEST_PG_USER"));
            db.setPassword(qEnvironmentVariable("TABULON_TEST_PG_PASSWORD"));
            db.setDatabaseName(qEnvironmentVariable("TABULON_TEST_PG_DB"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("set client_min_messages to warning"));
                q.exec(QStringLiteral("drop schema ") + schema + QStringLiteral(" cascade"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_cleanup"));
    }
    return 0;
}
