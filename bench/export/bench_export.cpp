// Times the grid export of the record editor in every format and the import of
// the files it wrote, over a table of 100,000 rows, against the engine reading
// the same rows through a forward cursor and writing them in one transaction with
// a prepared insert reused (one row or 100 rows per statement, through the driver
// or on SQLite through SQLite's own calls, whichever is fastest), and the imports also against LibreOffice
// (where soffice is installed) converting the same file to CSV, less its start-up
// (the conversion of a one-row file of the same format). SQLite always; PostgreSQL
// as well when TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DB name a server.
// .xls holds at most 65,535 rows, so it is timed on that many.
// Times are wall clock (ms) and processor time (cpu_ms: this process, or LibreOffice's
// processes); on SQLite, where the engine works inside this process, the ratios compare
// processor time, which a busy machine does not distort; on PostgreSQL, wall time.
// Usage: tabulon_bench_export [rows]   (default 100000)
//        tabulon_bench_export csv-memory [rows]   (the import of a large CSV file; default 750000)
#include "app/TDM.h"
#include "db/EngineHandle.h"
#include "db/PreparedInsert.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/GridExport.h"
#include "mainwin/gridio/TableImport.h"
#include "mainwin/TMainForm.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/spreadsheet/SheetStream.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QMdiArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <functional>
#include <optional>
#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"
#include "bench/spreadsheet/CpuTimer.h"

using namespace tabulon::spreadsheet;

namespace {

constexpr int kXlsRows = 65535;
QTextStream out(stdout);


using BenchSupport::fail;

bool g_cpuRatios = true; // SQLite: compare processor time; PostgreSQL: wall time

Timing timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    const double cpu = processCpuMs();
    f();
    return {double(t.elapsed()), processCpuMs() - cpu};
}

// The best of several runs (TABULON_BENCH_RUNS, default 3): on a shared machine
// the least disturbed run is the one that shows the work itself. `before` is
// not timed (it undoes what a run changed).
int runs()
{
    const int n = qEnvironmentVariableIntValue("TABULON_BENCH_RUNS");
    return n > 0 ? n : 3;
}

Timing best(const std::function<void()>& before, const std::function<void()>& f)
{
    Timing least{1e300, 1e300};
    for (int i = 0; i < runs(); ++i) {
        if (before)
            before();
        const Timing t = timed(f);
        least.wallMs = std::min(least.wallMs, t.wallMs);
        least.cpuMs = std::min(least.cpuMs, t.cpuMs);
    }
    return least;
}

double measure(const Timing& t)
{
    return g_cpuRatios ? t.cpuMs : t.wallMs;
}

QString ratio(double ours, double reference)
{
    return reference > 0 ? QString::number(ours / reference, 'f', 2) + 'x' : QStringLiteral("-");
}

void row(const QString& what, int rows, const Timing& ours, const Timing& reference, const QString& extra = {})
{
    out << qSetFieldWidth(30) << Qt::left << what << qSetFieldWidth(9) << rows << qint64(ours.wallMs)
        << qint64(ours.cpuMs) << qint64(measure(reference)) << qSetFieldWidth(8)
        << ratio(measure(ours), measure(reference)) << qSetFieldWidth(12) << peakRssKb() << qSetFieldWidth(0) << extra
        << "\n";
    out.flush();
}

// LibreOffice converting a file to CSV (its start-up included), or nothing when it is
// not installed. Processor time of its processes, the best of several runs; the first
// run (not timed) sets up the profile.
std::optional<Timing> libreOfficeConvert(const QString& file, const QString& work)
{
    static const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return std::nullopt;
    const QString outDir = work + QStringLiteral("/lo-out");
    QDir().mkpath(outDir);
    auto run = [&] {
        QProcess p;
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + work + QStringLiteral("/lo-profile"),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                          QStringLiteral("--outdir"), outDir, file});
        p.waitForFinished(600000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    static bool profileReady = false;
    if (!profileReady) {
        run();
        profileReady = true;
    }
    // The least disturbed of several conversions, as for our own steps.
    Timing least{1e300, 1e300};
    for (int i = 0; i < runs(); ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu = childrenCpuMs();
        if (!run())
            return std::nullopt;
        least.wallMs = std::min(least.wallMs, double(t.elapsed()));
        least.cpuMs = std::min(least.cpuMs, childrenCpuMs() - cpu);
    }
    return least;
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

// The engine writing the rows in one transaction with one prepared insert reused:
// one row per statement, and 100 rows per statement (as the import does) with a
// second statement for the rest; through the driver and, on SQLite, through
// SQLite's own calls (PreparedInsert); the fastest of these is the reference.
void clearSales(const QString& connection);

// The driver's statement and SQLite's own behind the same three calls.
struct DriverInsert {
    explicit DriverInsert(const QSqlDatabase& db) : q(db) {}
    bool prepare(const QString& sql) { return q.prepare(sql); }
    void bind(int pos, const QVariant& v) { q.bindValue(pos, v); }
    bool exec() { return q.exec(); }
    QString errorText() const { return q.lastError().text(); }
    QSqlQuery q;
};

template <class Insert>
Timing engineWriteBy(const QString& connection, const QList<QVariantList>& rows, int perStatement)
{
    QSqlDatabase db = QSqlDatabase::database(connection);
    const QString one = QStringLiteral("(?,?,?,?,?,?,?)");
    auto statement = [&](int n) {
        return QStringLiteral("insert into Bd_销售记录 (") + kColumns + QStringLiteral(") values ")
               + QStringList(QList<QString>(n, one)).join(',');
    };
    return best([&] { clearSales(connection); }, [&] {
        db.transaction();
        {
            Insert q(db);
            if (!q.prepare(statement(perStatement)))
                fail(q.errorText());
            const int whole = int(rows.size()) / perStatement * perStatement;
            auto write = [&](Insert& query, int from, int to) {
                int pos = 0;
                for (int i = from; i < to; ++i)
                    for (const QVariant& v : rows.at(i))
                        query.bind(pos++, v);
                if (!query.exec())
                    fail(query.errorText());
            };
            for (int i = 0; i < whole; i += perStatement)
                write(q, i, i + perStatement);
            if (whole < rows.size()) {
                Insert rest(db);
                if (!rest.prepare(statement(int(rows.size()) - whole)))
                    fail(rest.errorText());
                write(rest, whole, int(rows.size()));
            }
        }
        db.commit();
    });
}

Timing engineWrite(const QString& connection, const QList<QVariantList>& rows)
{
    struct Way {
        const char* name;
        Timing t;
    };
    QList<Way> ways{{"driver, one row per statement", engineWriteBy<DriverInsert>(connection, rows, 1)},
                    {"driver, 100 rows per statement", engineWriteBy<DriverInsert>(connection, rows, 100)}};
    if (EngineHandle::sqlite(QSqlDatabase::database(connection))) {
        ways.append({"SQLite's calls, one row per statement", engineWriteBy<PreparedInsert>(connection, rows, 1)});
        ways.append({"SQLite's calls, 100 rows per statement", engineWriteBy<PreparedInsert>(connection, rows, 100)});
    }
    out << "  (engine write:";
    const Way* fastest = &ways.first();
    for (const Way& w : ways) {
        out << (&w == &ways.first() ? " " : "; ") << w.name << ' ' << qint64(w.t.cpuMs) << " cpu_ms, " << qint64(w.t.wallMs)
            << " ms";
        if (measure(w.t) < measure(fastest->t))
            fastest = &w;
    }
    out << "; reference: " << fastest->name << ")\n";
    return fastest->t;
}

// The engine reading a statement's rows through a forward cursor, every value.
Timing engineRead(const QString& connection, const QString& statement, int* count)
{
    return best({}, [&] {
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

    out << "\n" << BackendName::of(backend) << ", " << rows << " rows, ratios of "
        << (g_cpuRatios ? "processor time" : "wall time") << "\n";
    out << qSetFieldWidth(30) << Qt::left << "step" << qSetFieldWidth(9) << "rows" << "ms" << "cpu_ms" << "ref_ms"
        << qSetFieldWidth(8) << "ratio" << qSetFieldWidth(12) << "peak_rss_kb" << qSetFieldWidth(0) << "\n";
    const QList<QVariantList> data = salesRows(rows);
    const Timing write = engineWrite(connection, data);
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
    const Timing read = engineRead(connection, statement, &count);
    if (count != rows)
        fail(QStringLiteral("read %1 rows").arg(count));
    const QString xlsStatement = dm.dialect().selectTop(QStringLiteral("SELECT  top %1 ").arg(kXlsRows) + ed->ColumnList
                                                        + QStringLiteral(" FROM Bd_销售记录 ORDER  BY 创建日期 DESC"));
    int xlsCount = 0;
    const Timing xlsRead = engineRead(connection, xlsStatement, &xlsCount);
    row(QStringLiteral("engine read (reference)"), rows, read, read);

    // TABULON_BENCH_EXPORTS=csv,xlsx times those exports only (for profiling);
    // TABULON_BENCH_NO_IMPORT=1 leaves the imports out.
    const QStringList only = qEnvironmentVariable("TABULON_BENCH_EXPORTS").split(',', Qt::SkipEmptyParts);
    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Txt, ExportFormat::Htm, ExportFormat::Rtf, ExportFormat::Xlsx,
                           ExportFormat::Xls}) {
        if (!only.isEmpty() && !only.contains(formatExtension(f)))
            continue;
        const bool xls = f == ExportFormat::Xls;
        const QString path = dir + QStringLiteral("/export.") + formatExtension(f);
        SheetError e;
        const Timing ms = best({}, [&] {
            e = GridExport::writeGrid(dm.connectionName(), ed->DBGrid1, xls ? xlsStatement : statement, types, path, f);
        });
        if (e)
            fail(e.message);
        row(QStringLiteral("export ") + formatExtension(f), xls ? xlsCount : rows, ms, xls ? xlsRead : read);
    }

    if (qEnvironmentVariableIntValue("TABULON_BENCH_NO_IMPORT"))
        return;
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

    const Timing xlsWrite = engineWrite(connection, data.mid(0, xlsCount));
    // TABULON_BENCH_IMPORTS=xls times that import only (for profiling).
    const QStringList onlyImports = qEnvironmentVariable("TABULON_BENCH_IMPORTS").split(',', Qt::SkipEmptyParts);
    for (ExportFormat f : {ExportFormat::Csv, ExportFormat::Xlsx, ExportFormat::Xls}) {
        if (!onlyImports.isEmpty() && !onlyImports.contains(formatExtension(f)))
            continue;
        const bool xls = f == ExportFormat::Xls;
        const QString path = dir + QStringLiteral("/import.") + formatExtension(f);
        int count = 0;
        const Timing readFile = best([&] { count = 0; }, [&] {
            SheetError e;
            if (auto s = openSheetStream(path, e)) {
                SheetRow r;
                while (s->next(r))
                    ++count;
            }
        });
        TableImport::Outcome o;
        const Timing ms = best([&] { clearSales(connection); }, [&] { o = TableImport::importFile(target, path); });
        if (!o.ok())
            fail(o.detail);
        const Timing& reference = xls ? xlsWrite : write;
        QString lo;
        // LibreOffice reading the file: its conversion less that of a one-row file.
        const QString small = dir + QStringLiteral("/one-row.") + formatExtension(f);
        if (const auto full = libreOfficeConvert(path, dir)) {
            if (!QFileInfo::exists(small)) {
                ExportTable one;
                one.columns = {{QStringLiteral("a"), ColumnKind::Text}};
                one.rows = rowsFromList({{QStringLiteral("x")}});
                exportTable(one, small, f);
            }
            if (const auto startup = libreOfficeConvert(small, dir)) {
                const double loCpu = full->cpuMs - startup->cpuMs;
                const double loWall = full->wallMs - startup->wallMs;
                const double loMs = g_cpuRatios ? loCpu : loWall;
                lo = QStringLiteral("  LibreOffice %1 ms (%2 cpu_ms incl. start-up %3): ours %4 as fast")
                         .arg(qint64(loWall))
                         .arg(qint64(full->cpuMs))
                         .arg(qint64(startup->cpuMs))
                         .arg(ratio(loMs, measure(ms)));
            }
        }
        row(QStringLiteral("import ") + formatExtension(f), o.rows, ms, reference, lo);
        row(QStringLiteral("  of which reading the file"), count - 1, readFile, reference);
    }
}

// The import of a large CSV file (750,000 rows, about 50 MB) into SQLite, read,
// converted and inserted in batches: its time and the process's peak memory, then
// the same file with a bad value in its last line (found, nothing kept).
int csvMemory(int rows)
{
    QTemporaryDir dir;
    TDM dm(dir.path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DE_Voz"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        if (!db.open())
            fail(db.lastError().text());
    }
    dm.useBackend(Backend::Sqlite);
    DeliveredDatabase::create(QStringLiteral("DE_Voz"), dm.dialect());
    clearSales(QStringLiteral("DE_Voz"));
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            fail(f.errorString());
        f.write("\xEF\xBB\xBF");
        f.write(QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n").toUtf8());
        QByteArray chunk;
        for (int i = 0; i < rows; ++i) {
            chunk += QStringLiteral("客户%1,品名%2,%3,%4,2024-03-05 14:30:00,%5,第%6条记录的备注\r\n")
                         .arg(i % 5000)
                         .arg(i % 7)
                         .arg(i % 1000)
                         .arg(7.5 + (i % 300) / 100.0)
                         .arg(i % 2 ? QStringLiteral("True") : QStringLiteral("False"))
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .toUtf8();
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    const long before = peakRssKb();
    TableImport::Target target{QStringLiteral("DE_Voz"), &dm.dialect(), QStringLiteral("Bd_销售记录"),
                               {{QStringLiteral("客户"), FieldType::VarChar}, {QStringLiteral("品名"), FieldType::VarChar},
                                {QStringLiteral("数量"), FieldType::Int}, {QStringLiteral("单价"), FieldType::Float},
                                {QStringLiteral("日期"), FieldType::DateTime}, {QStringLiteral("已结算"), FieldType::Boolean},
                                {QStringLiteral("备注"), FieldType::VarChar}}};
    TableImport::Outcome o;
    const Timing t = timed([&] { o = TableImport::importFile(target, path); });
    if (!o.ok())
        fail(o.detail);
    out << "csv import of " << QFileInfo(path).size() / (1024 * 1024) << " MB, " << o.rows << " rows: " << qint64(t.wallMs)
        << " ms (" << qint64(t.cpuMs) << " cpu_ms), peak " << peakRssKb() / 1024 << " MB (" << before / 1024
        << " MB before)\n";
    {
        QFile f(path);
        if (!f.open(QIODevice::Append))
            fail(f.errorString());
        f.write(QStringLiteral("客户,品名,不是数,1.5,2024-03-05 14:30:00,True,末行\r\n").toUtf8());
    }
    clearSales(QStringLiteral("DE_Voz"));
    const Timing bad = timed([&] { o = TableImport::importFile(target, path); });
    out << "the same with a bad last line: " << (o.ok() ? QStringLiteral("imported?!") : o.detail) << " after "
        << qint64(bad.wallMs) << " ms (" << qint64(bad.cpuMs) << " cpu_ms), peak " << peakRssKb() / 1024 << " MB\n";
    out.flush();
    return o.ok() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "csv-memory")
        return csvMemory(argc > 2 ? std::max(1, atoi(argv[2])) : 750000);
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
            QSqlDatabase db = BenchSupport::testServer(QStringLiteral("DE_Voz"));
            if (!db.open())
                fail(db.lastError().text());
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("set client_min_messages to warning")) || !q.exec(QStringLiteral("create schema ") + schema)
                || !q.exec(QStringLiteral("set search_path to ") + schema))
                fail(q.lastError().text());
        }
        g_cpuRatios = false; // the engine works in the server's processes
        bench(Backend::Postgres, QStringLiteral("DE_Voz"), pgDir.path(), rows);
        // The schema goes with a connection of its own.
        {
            QSqlDatabase db = BenchSupport::testServer(QStringLiteral("bench_cleanup"));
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
