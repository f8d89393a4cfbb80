// A grid over a table of a million rows on SQL Server, through Qt's ODBC driver
// and FreeTDS to the scripted TDS listener: the grid reads its first page
// through a connection of its own while the program's connection runs a
// statement, against reading the whole result to the end (what a grid would
// have to do to leave the connection free without a reader of its own). The
// engine's figure is a forward read of the same rows on a bare connection.
// Prints times and the peak memory.
// Usage: tabulon_bench_sqlserver_grid [rows]   (default 1000000)
#include "bench/PeakMemory.h"
#include "db/DataSetModel.h"
#include "db/DbConnector.h"
#include "db/Query.h"
#include "db/SqlServerDialect.h"
#include "support/tds/TdsListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    QTextStream out(stdout);

    tds::Listener server;
    if (!server.start())
        return 1;
    tds::Reply table = tds::Reply::result({{QStringLiteral("编号"), tds::ColumnType::Int},
                                           {QStringLiteral("客户名称"), tds::ColumnType::NVarChar, 50},
                                           {QStringLiteral("重量"), tds::ColumnType::Float},
                                           {QStringLiteral("创建日期"), tds::ColumnType::DateTime}});
    table.generatedRows = rows;
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    table.generate = [start](qint64 i) {
        return QVariantList{int(i + 1), QStringLiteral("北京燃气公司%1").arg(i % 97), double(i % 500), start.addSecs(i * 60)};
    };
    server.on(QStringLiteral("from  Bd_付油"), table);
    server.on(QStringLiteral("insert  into  Bd_系统日志"), tds::Reply::affected(1));

    ConnectionSettings s;
    s.backend = Backend::SqlServer;
    s.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
    s.database = QStringLiteral("Tabulon");
    s.user = QStringLiteral("sa");
    s.password = QStringLiteral("pw");
    if (!DbConnector::open(s, QString()).ok)
        return 1;
    DataSetModel::setOwnReaderConnection(QStringLiteral("DE_Voz"), SqlServerDialect().cursorEndsOnOtherStatements());
    const QString statement = QStringLiteral("select  编号,客户名称,重量,创建日期  from  Bd_付油  order  by  创建日期  desc");

    // The grid: first page on its own connection, then a log row on the program's.
    QElapsedTimer t;
    t.start();
    {
        DataSetModel grid;
        grid.setQuery(statement);
        const qint64 firstPage = t.elapsed();
        Query::exec(QStringLiteral("DE_Voz"), {QStringLiteral("insert  into  Bd_系统日志  (操作人) values (:A)")},
                    {{QStringLiteral(":A"), QStringLiteral("管理员")}});
        out << "grid, own connection: first page " << firstPage << " ms, with a statement beside it " << t.elapsed()
            << " ms, rows shown " << grid.rowCount() << "\n";
    }
    const long peakGrid = peakRssKb();

    // Reading the result to the end before any other statement may run.
    t.restart();
    {
        Query all;
        all.setSql(statement);
        all.open();
        out << "read to the end: " << t.elapsed() << " ms for " << all.recordCount() << " rows\n";
    }
    const long peakAll = peakRssKb();

    // The engine's own: a forward read of every row on a bare connection, nothing kept.
    t.restart();
    qint64 n = 0;
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("DE_Voz")));
        q.setForwardOnly(true);
        q.exec(statement);
        while (q.next())
            ++n;
    }
    out << "bare forward read: " << t.elapsed() << " ms for " << n << " rows\n";
    out << "peak memory: after the grid " << peakGrid << " kB, after reading to the end " << peakAll << " kB\n";
    DbConnector::close();
    return 0;
}
