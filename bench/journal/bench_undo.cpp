// Times 删除集 over every row of a table of a million rows (or as many as
// asked) and the undo of that step, on SQLite or PostgreSQL, through the
// program's own code (RecordWrites::deleteSet, which keeps the rows in the
// undo journal in the same transaction, and UndoJournal::undo), and reports
// the peak memory of the process during each. The reference is the best the
// engine offers for the same change without a journal: a plain delete of the
// rows, and insert … select of them back from a copy.
//
// Usage: tabulon_bench_undo [rows] [sqlite|postgresql]   (default 1000000 sqlite)
// PostgreSQL: the server named by TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _DB
// (scripts/pg-test-server.sh start DIR prints them).
#include "app/TDM.h"
#include "db/DbError.h"
#include "db/RecordWrites.h"
#include "db/journal/UndoJournal.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "bench/PeakMemory.h"

namespace {

const QString kTable = QStringLiteral("付油");
QTextStream out(stdout);

using BenchSupport::exec;
using BenchSupport::fail;
using BenchSupport::timed;

FieldDef def(const QString& name, const QString& type, const QString& width = QStringLiteral("50"))
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = width;
    d.decimals = type == QStringLiteral("Float") ? QStringLiteral("53") : QStringLiteral("0");
    return d;
}

qlonglong scalar(const QString& connection, const QString& statement)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.exec(statement) || !q.next())
        fail(q.lastError().text() + QStringLiteral("\n") + statement);
    return q.value(0).toLongLong();
}

// Generated inside the engine: customers, products, one row a minute.
void fill(const QString& connection, Backend backend, int rows)
{
    if (backend == Backend::Sqlite) {
        exec(connection, QStringLiteral("insert into Bd_付油 (客户名称, 品名, 数量, 单价, 时间, 备注, 创建日期) "
                                        "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) "
                                        "select '客户' || (i % 97), "
                                        "case i % 3 when 0 then '0号柴油' when 1 then '92号汽油' else '95号汽油' end, "
                                        "i % 500, 7.5 + (i % 300) / 100.0, datetime('2020-01-01', '+' || i || ' minutes'), "
                                        "'第' || i || '条', datetime('2020-01-01', '+' || i || ' minutes') from n")
                             .arg(rows));
    } else {
        exec(connection, QStringLiteral("insert into Bd_付油 (客户名称, 品名, 数量, 单价, 时间, 备注, 创建日期) "
                                        "select '客户' || (i % 97), "
                                        "(array['0号柴油','92号汽油','95号汽油'])[i % 3 + 1], i % 500, 7.5 + (i % 300) / 100.0, "
                                        "timestamp '2020-01-01' + i * interval '1 minute', '第' || i || '条', "
                                        "timestamp '2020-01-01' + i * interval '1 minute' from generate_series(0, %1 - 1) i")
                             .arg(rows));
        exec(connection, QStringLiteral("vacuum analyze Bd_付油"));
    }
}

// The peak resident memory counted from now on (Linux: clear_refs 5 resets VmHWM).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void report(const QString& what, double ms, double referenceMs, long peakKb, const QString& note = {})
{
    out << qSetFieldWidth(34) << Qt::left << what << qSetFieldWidth(11) << Qt::right << QString::number(ms, 'f', 0)
        << (referenceMs > 0 ? QString::number(referenceMs, 'f', 0) : QStringLiteral("-")) << qSetFieldWidth(7)
        << (referenceMs > 0 ? QString::number(ms / referenceMs, 'f', 2) : QStringLiteral("-")) << qSetFieldWidth(13)
        << QString::number(peakKb / 1024.0, 'f', 1) << qSetFieldWidth(0) << "  " << note << "\n";
    out.flush();
}

void run(const QString& c, const SqlDialect& dialect, int rows)
{
    const QString table = QStringLiteral("Bd_") + kTable;
    // The reference: the same rows deleted and put back from a copy, each in one transaction.
    exec(c, QStringLiteral("create table 付油副本 as select * from ") + table);
    QSqlDatabase db = QSqlDatabase::database(c);
    double engineDelete = 0, engineBack = 0;
    long enginePeak = 0;
    resetPeak();
    engineDelete = timed([&] {
        db.transaction();
        if (exec(c, QStringLiteral("delete from ") + table) != rows)
            fail(QStringLiteral("the plain delete missed rows"));
        db.commit();
    });
    engineBack = timed([&] {
        db.transaction();
        exec(c, QStringLiteral("insert into ") + table + QStringLiteral(" select * from 付油副本"));
        db.commit();
    });
    enginePeak = peakRssKb();
    exec(c, QStringLiteral("drop table 付油副本"));

    out << qSetFieldWidth(34) << Qt::left << "step" << qSetFieldWidth(11) << Qt::right << "ours_ms" << "engine_ms"
        << qSetFieldWidth(7) << "ratio" << qSetFieldWidth(13) << "peak_rss_mb" << qSetFieldWidth(0) << "\n";
    report(QStringLiteral("engine: delete + insert back"), engineDelete + engineBack, 0, enginePeak);

    // Ours: the delete set with the journal, then its undo.
    resetPeak();
    int deleted = 0;
    const double ours = timed([&] {
        const int counted = RecordWrites::countSet(c, table, QString());
        deleted = RecordWrites::deleteSet(c, dialect, table, QString(), QStringLiteral("bench"));
        if (counted != rows)
            fail(QStringLiteral("counted %1 rows").arg(counted));
    });
    if (deleted != rows || scalar(c, QStringLiteral("select count(*) from ") + table) != 0)
        fail(QStringLiteral("the delete set deleted %1 of %2 rows").arg(deleted).arg(rows));
    report(QStringLiteral("删除集 (count, journal, delete)"), ours, engineDelete, peakRssKb(),
           QStringLiteral("%1 journal rows").arg(scalar(c, QStringLiteral("select count(*) from Bd_8撤销内容"))));

    resetPeak();
    const QString step = UndoJournal::recentSteps(c, dialect).value(0).id;
    const double undo = timed([&] { UndoJournal::undo(c, dialect, step, QStringLiteral("bench")); });
    if (scalar(c, QStringLiteral("select count(*) from ") + table) != rows)
        fail(QStringLiteral("the undo did not bring every row back"));
    report(QStringLiteral("撤销 of it (rows back, kept again)"), undo, engineBack, peakRssKb());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const Backend backend =
        argc > 2 && QString::fromLocal8Bit(argv[2]).startsWith(QLatin1String("p")) ? Backend::Postgres : Backend::Sqlite;
    QTemporaryDir dir;

    const BenchSupport::BenchDatabase database(backend, dir.path());

    try {
        TDM dm(dir.path());
        dm.useBackend(backend);
        const QString c = dm.connectionName();
        DeliveredDatabase::create(c, dm.dialect());
        const QList<FieldDef> defs{def(QStringLiteral("客户名称"), QStringLiteral("VarChar")),
                                   def(QStringLiteral("品名"), QStringLiteral("VarChar")),
                                   def(QStringLiteral("数量"), QStringLiteral("Int"), QStringLiteral("4")),
                                   def(QStringLiteral("单价"), QStringLiteral("Float"), QStringLiteral("8")),
                                   def(QStringLiteral("时间"), QStringLiteral("DateTime"), QStringLiteral("8")),
                                   def(QStringLiteral("备注"), QStringLiteral("VarChar"))};
        SchemaOperations::createDefinitionTable(c, dm.dialect(), kTable);
        SchemaOperations::writeDefinitions(c, kTable, defs);
        SchemaOperations::rebuildDataTable(c, dm.dialect(), kTable, defs);
        out << BackendName::of(backend) << ": filling Bd_付油 with " << rows << " rows: ";
        out.flush();
        out << timed([&] { fill(c, backend, rows); }) << " ms, peak " << peakRssKb() / 1024 << " MB\n\n";
        run(c, dm.dialect(), rows);
        out << "\nours: the program's own calls; engine: a plain delete of the same rows, and insert … select\n"
               "of them back from a copy, each in one transaction. peak: the process's peak resident memory\n"
               "during that step (reset before it).\n";
    } catch (const DbError& e) {
        fail(e.message());
    }
    return 0;
}
