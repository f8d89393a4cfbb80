// The grid model: statements read in windows of rows, whatever their order.
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "db/QueryShape.h"
#include "support/TestDatabase.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

const int kRows = 1000;

// 编号 1..1000; 时间 in seven values (many ties); 组 NULL for every fifth row, else 0..2.
void fill(TestDatabase& db)
{
    db.exec(QStringLiteral("create table T (编号 integer primary key, 名称 varchar(20), 组 integer, 时间 varchar(20) not null)"));
    QSqlDatabase conn = QSqlDatabase::database(db.connectionName());
    conn.transaction();
    Query ins(db.connectionName());
    ins.setSql(QStringLiteral("insert into T (编号, 名称, 组, 时间) values (:A, :B, :C, :D)"));
    for (int i = 1; i <= kRows; ++i) {
        ins.setParam(QStringLiteral("A"), i);
        ins.setParam(QStringLiteral("B"), QStringLiteral("名%1").arg((i * 7919) % kRows, 4, 10, QLatin1Char('0')));
        ins.setParam(QStringLiteral("C"), i % 5 == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i % 3));
        ins.setParam(QStringLiteral("D"), QStringLiteral("2024-01-0%1").arg(i % 7 + 1));
        ins.execSql();
    }
    conn.commit();
}

QList<QList<QVariant>> engineRows(TestDatabase& db, const QString& statement)
{
    Query q(db.connectionName());
    q.setSql(statement);
    q.open();
    QList<QList<QVariant>> out;
    for (q.first(); !q.eof(); q.next()) {
        QList<QVariant> row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << q.value(c);
        out << row;
    }
    return out;
}

QStringList texts(const QList<QList<QVariant>>& rows)
{
    QStringList out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("∅") : v.toString());
        out << cells.join('|');
    }
    return out;
}

void openModel(DataSetModel& model, TestDatabase& db, const QString& statement)
{
    model.setDialect(&db.dialect());
    model.setUniqueKey(QStringLiteral("编号"));
    model.setQuery(statement);
    QVERIFY(model.waitForCount());
}

QList<QList<QVariant>> rowsAt(const DataSetModel& model, const QList<int>& order)
{
    QList<QList<QVariant>> out(model.rowCount());
    for (int r : order)
        out[r] = model.rowValues(r);
    return out;
}

} // namespace

class TestDataSetModel : public QObject {
    Q_OBJECT

private slots:
    void shapeOfStatements_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("order");   // items as "expression[ desc]", joined by ";"
        QTest::addColumn<bool>("limited");
        QTest::addColumn<bool>("compound");
        QTest::newRow("filter") << "SELECT  编号,名称  FROM  Bd_客户 Where 名称 Like '%东%' ORDER BY 创建日期 DESC"
                                << "SELECT  编号,名称  FROM  Bd_客户 Where 名称 Like '%东%'" << "创建日期 desc" << false << false;
        QTest::newRow("query by example")
            << "select  编号,数量 from  Bd_客户\r\n where  (数量 in ('1'))\r\nunion Select 0,sum(数量) as 数量 from Bd_客户\r\n where  "
               "(数量 in ('1'))\r\norder by  编号  desc"
            << "select  编号,数量 from  Bd_客户\r\n where  (数量 in ('1'))\r\nunion Select 0,sum(数量) as 数量 from Bd_客户\r\n where  "
               "(数量 in ('1'))"
            << "编号 desc" << false << true;
        QTest::newRow("top") << "SELECT  top 300 编号 FROM Bd_客户 ORDER  BY 创建日期 DESC"
                             << "SELECT  top 300 编号 FROM Bd_客户 ORDER  BY 创建日期 DESC" << "创建日期 desc" << true << false;
        QTest::newRow("limit") << "select a from t order by a limit 300;" << "select a from t order by a limit 300" << "a"
                               << true << false;
        QTest::newRow("quoted and nested") << "select a from t where b = ' order by x' and c in (select d from u order by d)"
                                           << "select a from t where b = ' order by x' and c in (select d from u order by d)"
                                           << "" << false << false;
        QTest::newRow("nulls, expressions") << "select a, b from t order by b desc nulls last, lower(a), 2"
                                            << "select a, b from t" << "b desc nulls last;lower(a);2" << false << false;
    }
    void shapeOfStatements()
    {
        QFETCH(QString, statement);
        QFETCH(QString, body);
        QFETCH(QString, order);
        QFETCH(bool, limited);
        QFETCH(bool, compound);
        const QueryShape shape = QueryShape::parse(statement);
        QVERIFY(shape.isSelect);
        QCOMPARE(shape.body, body);
        QStringList items;
        for (const QueryShape::OrderItem& item : shape.order)
            items << item.expression + (item.descending ? QStringLiteral(" desc") : QString())
                         + (item.nulls == QueryShape::Nulls::Last ? QStringLiteral(" nulls last") : QString());
        QCOMPARE(items.join(';'), order);
        QCOMPARE(shape.limited, limited);
        QCOMPARE(shape.compound, compound);
    }

    // Counting needs no order: the engine's count runs without the ORDER BY,
    // unless a TOP or LIMIT picks the rows by it.
    void countWithoutOrder()
    {
        for (Backend b : {Backend::Sqlite, Backend::Postgres, Backend::SqlServer}) {
            const auto d = makeDialect(b);
            QCOMPARE(d->countOf(QStringLiteral("SELECT  编号,名称  FROM  Bd_客户 Where 名称 = 'a' ORDER  BY  创建日期 DESC")),
                     QStringLiteral("select count(*) FROM  Bd_客户 Where 名称 = 'a'"));
            QCOMPARE(d->countOf(QStringLiteral("select distinct 名称 from Bd_客户 order by 名称")),
                     QStringLiteral("select count(*) from (select distinct 名称 from Bd_客户) as counted"));
            QCOMPARE(d->countOf(QStringLiteral("select sum(数量) from Bd_客户")),
                     QStringLiteral("select count(*) from (select sum(数量) from Bd_客户) as counted"));
            QCOMPARE(d->countOf(QStringLiteral("SELECT  top 300 编号 FROM Bd_客户 ORDER  BY 创建日期 DESC")),
                     QStringLiteral("select count(*) from (SELECT  top 300 编号 FROM Bd_客户 ORDER  BY 创建日期 DESC) as counted"));
        }
    }

    // Whatever the order (ties, NULLs, expressions, a union, a grouping, none),
    // reading from the start, from the end or from the middle outwards gives
    // the same rows in the statement's order, and the last page is asked for
    // directly.
    void everyWayThroughGivesTheSameRows_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("expected");   // the same rows in a fully determined order
        const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("select 编号, 名称 from T order by 时间 desc"),
             QStringLiteral("select 编号, 名称 from T order by 时间 desc, 编号 desc")},
            {QStringLiteral("select 编号, 组 from T order by 组 desc"),
             QStringLiteral("select 编号, 组 from T order by 组 desc, 编号 desc")},
            {QStringLiteral("select 编号, 组 from T order by 组"), QStringLiteral("select 编号, 组 from T order by 组, 编号")},
            {QStringLiteral("select 编号, 名称, 组 from T order by 组 desc nulls last"),
             QStringLiteral("select 编号, 名称, 组 from T order by 组 desc nulls last, 编号 desc")},
            {QStringLiteral("select 编号, 名称 from T where 组 is not null order by 组, 时间 desc"),
             QStringLiteral("select 编号, 名称 from T where 组 is not null order by 组, 时间 desc, 编号 desc")},
            {QStringLiteral("select 编号, 名称 from T order by 组 * 2 + 1 desc"),
             QStringLiteral("select 编号, 名称 from T order by 组 * 2 + 1 desc, 编号 desc")},
            {QStringLiteral("select 编号, 名称 from T where 组 = 1 union select 0, null from T order by 编号 desc"),
             QStringLiteral("select 编号, 名称 from T where 组 = 1 union select 0, null from T order by 编号 desc")},
            {QStringLiteral("select 名称, count(*) as n from T group by 名称 order by 名称 desc"),
             QStringLiteral("select 名称, count(*) as n from T group by 名称 order by 名称 desc")},
            {QStringLiteral("select 编号, 名称 from T where 组 = 2"), QStringLiteral("select 编号, 名称 from T where 组 = 2 order by 编号")},
        };
        for (Backend b : {Backend::Sqlite, Backend::Postgres})
            for (int i = 0; i < cases.size(); ++i)
                QTest::addRow("%s %d", b == Backend::Sqlite ? "sqlite" : "postgresql", i)
                    << int(b) << cases[i].first << cases[i].second;
    }
    void everyWayThroughGivesTheSameRows()
    {
        QFETCH(int, backend);
        QFETCH(QString, statement);
        QFETCH(QString, expected);
        OPEN_TEST_DATABASE(db, backend);
        fill(db);
        const QStringList want = texts(engineRows(db, expected));
        QVERIFY(want.size() > DataSetModel::PageSize);
        const int n = int(want.size());

        DataSetModel forward;
        openModel(forward, db, statement);
        QCOMPARE(forward.rowCount(), n);
        QList<int> order;
        for (int r = 0; r < n; ++r)
            order << r;
        QCOMPARE(texts(rowsAt(forward, order)), want);

        DataSetModel backward;
        openModel(backward, db, statement);
        const int before = backward.pagesRead();
        backward.value(n - 1, 0);
        QCOMPARE(backward.pagesRead(), before + 1);   // the end, not the rows up to it
        backward.setMaxCachedPages(2);   // pages dropped on the way are read again
        std::reverse(order.begin(), order.end());
        QCOMPARE(texts(rowsAt(backward, order)), want);

        DataSetModel middle;
        openModel(middle, db, statement);
        middle.setMaxCachedPages(2);
        order.clear();
        for (int d = 0; order.size() < n; ++d) {
            if (n / 2 + d < n)
                order << n / 2 + d;
            if (d > 0 && n / 2 - d >= 0)
                order << n / 2 - d;
        }
        QCOMPARE(texts(rowsAt(middle, order)), want);
    }

    // A row deleted after the statement ran keeps its row number; pages read
    // again place the rows around it.
    void deletedRowsKeepTheirPlace_data() { addBackendRows(); }
    void deletedRowsKeepTheirPlace()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fill(db);
        const QString statement = QStringLiteral("select 编号, 名称 from T order by 时间 desc");
        DataSetModel model;
        openModel(model, db, statement);
        model.setMaxCachedPages(1);
        QList<int> all;
        for (int r = 0; r < model.rowCount(); ++r)
            all << r;
        const QStringList before = texts(rowsAt(model, all));
        for (int row : {300, 0, 999}) {
            Query::exec(db.connectionName(), {QStringLiteral("delete from T where 编号 = :A")},
                        {{QStringLiteral(":A"), model.value(row, 0)}});
            model.rowDeleted(row);
        }
        model.value(600, 0);   // the others' pages are dropped
        for (int r : {299, 301, 1, 998, 512, 255, 256})
            QCOMPARE(texts({model.rowValues(r)}).first(), before.at(r));
        std::reverse(all.begin(), all.end());
        const QStringList after = texts(rowsAt(model, all));
        for (int r = 0; r < before.size(); ++r)
            if (r != 300 && r != 0 && r != 999)
                QCOMPARE(after.at(r), before.at(r));
    }

    // A failed read is told once and is not taken for the end of the rows.
    void failedReadIsNotTheEnd_data() { addBackendRows(); }
    void failedReadIsNotTheEnd()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fill(db);
        DataSetModel model(db.connectionName());
        model.setDialect(&db.dialect());
        model.setQuery(QStringLiteral("select 编号, 名称 from T order by 编号"));
        QSignalSpy failed(&model, &DataSetModel::readFailed);
        QCOMPARE(model.rowCount(), DataSetModel::PageSize);
        db.exec(QStringLiteral("drop table T"));
        QVERIFY(model.canFetchMore({}));
        model.fetchMore({});
        QCOMPARE(model.rowCount(), DataSetModel::PageSize);
        QVERIFY(!model.isCountKnown());
        QVERIFY(!model.canFetchMore({}));
        QVERIFY(!model.lastError().isEmpty());
        QVERIFY(!model.waitForCount());
        QCOMPARE(failed.count(), 0);   // after the call that met it
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), model.lastError());
        QTest::qWait(20);
        QCOMPARE(failed.count(), 1);
    }

    // The count comes from the background while the first page shows; the
    // answer for a statement replaced meanwhile is dropped.
    void countArrivesLaterForTheLatestStatement_data() { addBackendRows(); }
    void countArrivesLaterForTheLatestStatement()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fill(db);
        DataSetModel model(db.connectionName());
        model.setDialect(&db.dialect());
        model.setUniqueKey(QStringLiteral("编号"));
        model.setBackgroundCount(true);
        QSignalSpy counts(&model, &DataSetModel::countKnown);
        model.setQuery(QStringLiteral("select 编号 from T order by 时间 desc"));
        QCOMPARE(model.rowCount(), DataSetModel::PageSize);
        QVERIFY(!model.isCountKnown());
        model.setQuery(QStringLiteral("select 编号 from T where 组 = 1 order by 时间 desc"));
        model.setQuery(QStringLiteral("select 编号 from T where 组 is not null order by 时间 desc"));
        QCOMPARE(model.value(0, 0).isNull(), false);
        QTRY_VERIFY(model.isCountKnown());
        QCOMPARE(model.rowCount(), 800);
        QTest::qWait(50);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(counts.first().first().toInt(), 800);
        QCOMPARE(model.value(799, 0).isNull(), false);
    }

    // A statement counted again gives the rows as they are now: after the
    // program's own committed changes, not after a change rolled back, and for
    // parameters of other values.
    void countAskedAgainSeesEveryChange_data() { addBackendRows(); }
    void countAskedAgainSeesEveryChange()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fill(db);
        DataSetModel model(db.connectionName());
        model.setDialect(&db.dialect());
        model.setUniqueKey(QStringLiteral("编号"));
        model.setBackgroundCount(true);
        const QString all = QStringLiteral("select 编号 from T order by 时间 desc");
        const QString ofGroup = QStringLiteral("select 编号 from T where 组 = :G order by 时间 desc");
        auto counted = [&](const QString& statement, int group = -1) {
            model.setQuery(statement, group < 0 ? QMap<QString, QVariant>{} : QMap<QString, QVariant>{{QStringLiteral(":G"), group}});
            return model.waitForCount() ? model.rowCount() : -1;
        };
        const int inGroup1 = int(engineRows(db, QStringLiteral("select 编号 from T where 组 = 1")).size());
        const int inGroup2 = int(engineRows(db, QStringLiteral("select 编号 from T where 组 = 2")).size());
        QVERIFY(inGroup1 > DataSetModel::PageSize && inGroup2 > DataSetModel::PageSize && inGroup1 != inGroup2);

        QCOMPARE(counted(all), kRows);
        QCOMPARE(counted(ofGroup, 1), inGroup1);
        QCOMPARE(counted(ofGroup, 2), inGroup2);
        QCOMPARE(counted(all), kRows);
        QCOMPARE(counted(ofGroup, 1), inGroup1);

        db.exec(QStringLiteral("insert into T (编号, 名称, 组, 时间) values (5001, '新', 1, '2024-01-09')"));
        QCOMPARE(counted(all), kRows + 1);
        QCOMPARE(counted(ofGroup, 1), inGroup1 + 1);
        QCOMPARE(counted(ofGroup, 2), inGroup2);

        QSqlDatabase conn = QSqlDatabase::database(db.connectionName());
        QVERIFY(conn.transaction());
        db.exec(QStringLiteral("delete from T where 组 = 2"));
        QVERIFY(conn.rollback());
        QCOMPARE(counted(ofGroup, 2), inGroup2);
        db.exec(QStringLiteral("delete from T where 编号 = 5001"));
        QCOMPARE(counted(ofGroup, 1), inGroup1);
        QCOMPARE(counted(all), kRows);
    }

    // Leaving a large result after its first page leaves nothing running on the
    // server: the grid's connection is idle (no statement sending the rest, no open
    // transaction or cursor) and takes the next statement; a count replaced by a
    // newer statement is cancelled on the server, not left to run to its end.
    void leavingAResultEarlyLeavesTheServerIdle()
    {
        OPEN_TEST_DATABASE(db, int(Backend::Postgres));
        // Far more rows than the connection's buffers hold, so that a statement left
        // open would keep the server busy sending them.
        db.exec(QStringLiteral("create table T (编号 integer primary key, 名称 varchar(200))"));
        db.exec(QStringLiteral("insert into T select i, repeat('名', 100) from generate_series(1, 200000) i"));
        Query pid(db.connectionName());
        pid.setSql(QStringLiteral("select pg_backend_pid()"));
        pid.open();
        const int grid = pid.value(0).toInt();
        // A condition that holds every row back on any other connection (the count's)
        // while the lock below is held.
        db.exec(QStringLiteral("create function 闸门() returns boolean language plpgsql volatile as $$ begin "
                               "if pg_backend_pid() <> %1 then perform pg_advisory_xact_lock_shared(4242); end if; "
                               "return true; end $$")
                    .arg(grid));

        // The model first: at the end the watcher goes before it, releasing the lock.
        DataSetModel model(db.connectionName());
        struct Watcher {
            QString name = QStringLiteral("watcher");
            ~Watcher()
            {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        } watcher;
        QSqlDatabase::cloneDatabase(db.connectionName(), watcher.name);
        QSqlDatabase watch = QSqlDatabase::database(watcher.name);
        QVERIFY(watch.isOpen());
        auto value = [&](const QString& statement) {
            QSqlQuery q(watch);
            if (!q.exec(statement) || !q.next())
                return QString(QStringLiteral("failed: ") + q.lastError().text());
            return q.value(0).toString();
        };
        QCOMPARE(value(QStringLiteral("select pg_advisory_lock(4242)::text")), QString());
        const QString waitingCounts = QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' "
                                                     "and objid = 4242 and not granted");

        model.setDialect(&db.dialect());
        model.setUniqueKey(QStringLiteral("编号"));
        model.setBackgroundCount(true);
        model.setQuery(QStringLiteral("select 编号, 名称 from T where 闸门() order by 编号"));
        QCOMPARE(model.rowCount(), DataSetModel::PageSize);
        QCOMPARE(model.value(255, 0).toInt(), 256);
        QTRY_COMPARE(value(waitingCounts), QStringLiteral("1"));   // the count runs meanwhile
        QVERIFY(!model.isCountKnown());

        // The grid's connection waits for its next statement, with nothing left open.
        QCOMPARE(value(QStringLiteral("select state from pg_stat_activity where pid = %1").arg(grid)),
                 QStringLiteral("idle"));
        QCOMPARE(value(QStringLiteral("select count(*) from pg_locks where pid = %1 and locktype <> 'virtualxid'")
                           .arg(grid)),
                 QStringLiteral("0"));
        QCOMPARE(db.count(QStringLiteral("T where 编号 <= 300")), 300);
        QCOMPARE(model.value(100, 0).toInt(), 101);

        // A newer statement: the waiting count is cancelled while the lock is still held,
        // so its answer cannot come, and the newer count arrives.
        model.setQuery(QStringLiteral("select 编号, 名称 from T where 编号 > 10 order by 编号"));
        QTRY_VERIFY(model.isCountKnown());
        QCOMPARE(model.rowCount(), 199990);
        QCOMPARE(value(waitingCounts), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("select state from pg_stat_activity where pid = %1").arg(grid)),
                 QStringLiteral("idle"));
    }
};

QTEST_GUILESS_MAIN(TestDataSetModel)
#include "test_data_set_model.moc"
