// Times the grid export and the summary over a large table (a million rows or
// as many as asked) on SQLite or PostgreSQL, against the engine doing the same
// itself:
//  - the export to CSV against the engine's own CSV writer (`sqlite3 -csv`,
//    `psql \copy ... csv`), both writing every row of the editor's statement;
//  - every other format against our own CSV of the same rows (.xls holds at
//    most 65,535 rows: it and its CSV are timed on that many; a format that
//    cannot hold every row, .xlsx beyond 1,048,575, is timed until it refuses);
//  - the summary by 客户 over every row against the engine's grouped statement
//    alone (no total row), its rows read.
// Each time is the median of three runs. Prints our time / reference time (wall
// clock) and the peak memory of the process, and in the note the processor time of
// our process against the reference's (our CSV, or the engine's client program; a
// PostgreSQL server's own work is in neither), which a shared machine's load
// distorts less.
//
// Usage: tabulon_bench_export_large [rows] [sqlite|postgresql]   (default 1000000 sqlite)
// PostgreSQL: the server named by TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _DB.
#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "mainwin/gridio/GridExport.h"
#include "platform/ui/ScriptedUiServices.h"
#include "summaries/summary/TTotalFrm.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QProcess>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeEdit>

#include <algorithm>
#include <functional>
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"
#include "bench/spreadsheet/CpuTimer.h"

using namespace tabulon::spreadsheet;

namespace {

constexpr int kXlsRows = 65535;
QTextStream out(stdout);

using BenchSupport::exec;
using BenchSupport::fail;
using BenchSupport::median;
using BenchSupport::timed;



void report(const QString& what, double ours, double reference, const QString& note)
{
    out << qSetFieldWidth(34) << Qt::left << what << qSetFieldWidth(11) << Qt::right << QString::number(ours, 'f', 1)
        << QString::number(reference, 'f', 1) << qSetFieldWidth(7) << QString::number(ours / reference, 'f', 2)
        << qSetFieldWidth(12) << peakRssKb() << qSetFieldWidth(0) << "  " << note << "\n";
    out.flush();
}

// Ten customers in 500 variants, three products, numbers, one row a minute.
void fill(const QString& c, Backend backend, int rows)
{
    if (backend == Backend::Sqlite) {
        exec(c, QStringLiteral("insert into Bd_销售记录 (客户, 品名, 数量, 单价, 日期, 已结算, 备注, 创建日期) "
                               "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) "
                               "select '客户' || (i % 5000), '品名' || (i % 7), i % 1000, 7.5 + (i % 300) / 100.0, "
                               "datetime('2020-01-01', '+' || i || ' minutes'), i % 2, '备注' || i, "
                               "datetime('2020-01-01', '+' || i || ' minutes') from n")
                    .arg(rows));
        exec(c, QStringLiteral("analyze"));
    } else {
        exec(c, QStringLiteral("insert into Bd_销售记录 (客户, 品名, 数量, 单价, 日期, 已结算, 备注, 创建日期) "
                               "select '客户' || (i % 5000), '品名' || (i % 7), i % 1000, 7.5 + (i % 300) / 100.0, "
                               "timestamp '2020-01-01' + i * interval '1 minute', i % 2, '备注' || i, "
                               "timestamp '2020-01-01' + i * interval '1 minute' from generate_series(0, %1 - 1) i")
                    .arg(rows));
        exec(c, QStringLiteral("vacuum analyze Bd_销售记录"));
    }
}

// The engine writing the statement's rows as CSV with a title row, by its own client program.
double engineCsv(Backend backend, const QString& sqliteFile, const QString& statement, const QString& path, double* cpuMs)
{
    QProcess p;
    QStringList args;
    QString program;
    if (backend == Backend::Sqlite) {
        program = QStringLiteral("sqlite3");
        args << QStringLiteral("-csv") << QStringLiteral("-header") << sqliteFile << statement;
        p.setStandardOutputFile(path);
    } else {
        program = QStringLiteral("psql");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("TABULON_TEST_PG_PASSWORD"));
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-csearch_path=") + qEnvironmentVariable("BENCH_SCHEMA"));
        p.setProcessEnvironment(env);
        args << QStringLiteral("-h") << qEnvironmentVariable("TABULON_TEST_PG_HOST") << QStringLiteral("-p")
             << qEnvironmentVariable("TABULON_TEST_PG_PORT") << QStringLiteral("-U")
             << qEnvironmentVariable("TABULON_TEST_PG_USER") << QStringLiteral("-d")
             << qEnvironmentVariable("TABULON_TEST_PG_DB") << QStringLiteral("-q") << QStringLiteral("-c")
             << QStringLiteral("\\copy (%1) to '%2' csv header").arg(statement, path);
    }
    const double cpuBefore = childrenCpuMs();
    const double ms = timed([&] {
        p.start(program, args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()));
    });
    *cpuMs = childrenCpuMs() - cpuBefore;
    return ms;
}

// The engine alone: run the statement and read every value of every row.
double engineRead(const QString& connection, const QString& statement)
{
    return timed([&] {
        QSqlQuery q(QSqlDatabase::database(connection));
        q.setForwardOnly(true);
        if (!q.exec(statement))
            fail(q.lastError().text());
        const int n = q.record().count();
        QVariant sink;
        while (q.next())
            for (int c = 0; c < n; ++c)
                sink = q.value(c);
    });
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QLatin1String("propagateSizeHints")))
            QTextStream(stderr) << msg << "\n";
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(kXlsRows, atoi(argv[1])) : 1000000;
    const Backend backend =
        argc > 2 && QString::fromLocal8Bit(argv[2]).startsWith(QLatin1String("p")) ? Backend::Postgres : Backend::Sqlite;
    QTemporaryDir dir;
    ScriptedUiServices quiet;

    const BenchSupport::BenchDatabase database(backend, dir.path());
    const QString sqliteFile = database.sqliteFile();
    if (!database.schema().isEmpty())
        qputenv("BENCH_SCHEMA", database.schema().toUtf8());   // for psql

    {
        TDM dm(dir.path());
        dm.useBackend(backend);
        const QString c = dm.connectionName();
        DeliveredDatabase::create(c, dm.dialect());
        exec(c, QStringLiteral("delete from Bd_销售记录"));
        out << BackendName::of(backend) << ": filling Bd_销售记录 with " << rows << " rows: ";
        out.flush();
        out << timed([&] { fill(c, backend, rows); }) << " ms\n\n";
        exec(c, QStringLiteral("insert into Bd_4设置汇总项目 (表格名称, 汇总项目) values ('销售记录', '客户')"));
        exec(c, QStringLiteral("insert into Bd_4设置汇总项目 (表格名称, 汇总项目) values ('销售记录', '品名')"));

        TMainForm form(dm);
        form.setOperator(QStringLiteral("admin"));
        form.resize(1280, 900);
        form.show();
        form.session().CurrentTable = QStringLiteral("Bd_销售记录");
        form.session().CurrentDefTable = QStringLiteral("Bsys_销售记录");
        TTabulonFrm* ed = TTabulonFrm::openIn(form, QStringLiteral("销售记录"));
        if (!ed)
            fail(QStringLiteral("no editor"));
        ed->buildNow();
        // Every row, newest first, as the filter bar's "全部显示" selects them.
        ed->RzComboBox1->setCurrentIndex(ed->RzComboBox1->findText(QStringLiteral("全部显示")));
        const QString statement = ed->ADOQuery1->statement();
        QHash<QString, FieldType> types{{QStringLiteral("编号"), FieldType::Int}};
        for (int k = 0; k < ed->FieldNames.size(); ++k)
            types.insert(ed->FieldNames.at(k), FieldTypes::match(ed->FieldTypes.at(k)));
        const QString xlsStatement = dm.dialect().selectTop(QStringLiteral("SELECT  top %1 ").arg(kXlsRows) + ed->ColumnList
                                                            + QStringLiteral(" FROM Bd_销售记录 ORDER  BY 创建日期 DESC"));

        out << qSetFieldWidth(34) << Qt::left << "step" << qSetFieldWidth(11) << Qt::right << "ours_ms" << "ref_ms"
            << qSetFieldWidth(7) << "ratio" << qSetFieldWidth(12) << "peak_rss_kb" << qSetFieldWidth(0) << "  reference\n";

        // CSV against the engine's own writer (median of three each).
        QString refused;   // the message of an export refused for more rows than its format holds
        double lastCpu = 0;  // processor time of the last export, ms
        auto cpuNote = [](double ours, double reference) {
            return QStringLiteral("; processor time %1 / %2 ms = %3")
                .arg(ours, 0, 'f', 0)
                .arg(reference, 0, 'f', 0)
                .arg(ours / reference, 0, 'f', 2);
        };
        auto export_ = [&](ExportFormat f, const QString& st) {
            const QString path = dir.filePath(QStringLiteral("export.") + formatExtension(f));
            SheetError e;
            // With the progress box, as the export command runs it.
            const double cpuBefore = processCpuMs();
            const double ms = timed([&] { e = GridExport::writeGrid(c, ed->DBGrid1, st, types, path, f, &form, rows); });
            lastCpu = processCpuMs() - cpuBefore;
            refused.clear();
            if (e && e.code == SheetError::TooManyRows)
                refused = e.message;
            else if (e)
                fail(e.message);
            return ms;
        };
        QList<double> ours, engine, oursCpu, engineCpu;
        for (int i = 0; i < 3; ++i) {
            double cpu = 0;
            engine << engineCsv(backend, sqliteFile, statement, dir.filePath(QStringLiteral("engine.csv")), &cpu);
            engineCpu << cpu;
            ours << export_(ExportFormat::Csv, statement);
            oursCpu << lastCpu;
        }
        const double csv = median(ours);
        const double csvCpu = median(oursCpu);
        report(QStringLiteral("export csv"), csv, median(engine),
               (backend == Backend::Sqlite ? QStringLiteral("sqlite3 -csv") : QStringLiteral("psql \\copy ... csv"))
                   + cpuNote(csvCpu, median(engineCpu))
                   + (backend == Backend::Postgres ? QStringLiteral(" (the server's not counted)") : QString()));
        for (ExportFormat f : {ExportFormat::Txt, ExportFormat::Htm, ExportFormat::Rtf, ExportFormat::Xlsx}) {
            QList<double> runs, cpu;
            for (int i = 0; i < 3; ++i) {
                runs << export_(f, statement);
                cpu << lastCpu;
            }
            const double ms = median(runs);
            report(QStringLiteral("export ") + formatExtension(f), ms, csv,
                   QStringLiteral("our csv") + cpuNote(median(cpu), csvCpu)
                       + (refused.isEmpty() ? QString() : QStringLiteral("; refused: ") + refused));
        }
        QList<double> xlsCsv, xls, xlsCsvCpu, xlsCpu;
        for (int i = 0; i < 3; ++i) {
            xlsCsv << export_(ExportFormat::Csv, xlsStatement);
            xlsCsvCpu << lastCpu;
            xls << export_(ExportFormat::Xls, xlsStatement);
            xlsCpu << lastCpu;
        }
        report(QStringLiteral("export xls (%1 rows)").arg(kXlsRows), median(xls), median(xlsCsv),
               QStringLiteral("our csv of the same rows") + cpuNote(median(xlsCpu), median(xlsCsvCpu)));

        // The summary by 客户 over every row: the item chosen to the result shown.
        {
            TTotalFrm total(form, ed, &form);
            total.FormShow();
            total.ComboBox1->setCurrentIndex(total.ComboBox1->findText(QStringLiteral("创建日期")));
            total.DP1->setDate(QDate(2000, 1, 1));
            total.TP1->setTime(QTime(0, 0));
            total.DP2->setDate(QDate(2099, 12, 31));
            total.TP2->setTime(QTime(23, 59, 59));
            total.show();
            QCoreApplication::processEvents();
            const QString grouped = QStringLiteral("select 客户,%1 as 数量,%2 as 单价,count(*) as 个数  from Bd_销售记录"
                                                   "  where  (创建日期  between '2000-01-01 00:00:00' and  '2099-12-31 23:59:59')"
                                                   " Group by 客户")
                                        .arg(dm.dialect().roundedSum(QStringLiteral("数量")),
                                             dm.dialect().roundedSum(QStringLiteral("单价")));
            QList<double> summary, reference;
            int groups = 0;
            for (int i = 0; i < 3; ++i) {
                total.Items.at(1)->click();   // another item first: choosing the chosen one again does nothing
                QCoreApplication::processEvents();
                summary << timed([&] {
                    total.Items.first()->click();
                    QCoreApplication::processEvents();
                });
                groups = total.DBGrid1->model() ? total.DBGrid1->model()->rowCount() : 0;
                reference << engineRead(c, grouped);
            }
            report(QStringLiteral("summary by 客户"), median(summary), median(reference),
                   QStringLiteral("the grouped statement alone; %1 rows shown with the total").arg(groups));
            total.close();
        }
        form.mdiArea()->closeAllSubWindows();
        form.closeWithoutQuestion();
    }
    return 0;
}
