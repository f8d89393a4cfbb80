/*
 * Tests Query and DataSetModel against a test database for each backend row that `addBackendRows`
 * adds and `QFETCH(int, backend)` reads back. `fillNumbers` builds `Bd_数字` with 编号 counting from
 * 1, 名称 "第N行" and 值 ten times 编号, and the tests check those numbers. The Query tests cover named
 * parameters and navigation, including where `bof` and `eof` turn true. They also cover editing
 * and deleting through an update table, and errors that carry the statement. The DataSetModel
 * tests read results page by page, with and without a count statement, and while other statements
 * run on the same connection.
 */
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "support/TestDatabase.h"

#include <QSqlDatabase>
#include <QtTest>

namespace {
// Creates the table and fills it with rows 1..rows, so row i has 名称 "第i行" and 值 i*10 (for example,
// row 3 has 值 30).
void fillNumbers(TestDatabase& db, int rows)
{
    db.exec(QStringLiteral("create table Bd_数字 (编号 integer primary key, 名称 varchar(20), 值 integer)"));
    QSqlDatabase conn = QSqlDatabase::database(db.connectionName());
    // All inserts share one transaction, committed once after the loop.
    conn.transaction();
    // One Query is reused for every row; each pass replaces the three parameter values before
    // `execSql`.
    Query ins(db.connectionName());
    ins.setSql(QStringLiteral("insert into Bd_数字 (编号, 名称, 值) values (:A, :B, :C)"));
    for (int i = 1; i <= rows; ++i) {
        ins.setParam(QStringLiteral("A"), i);
        ins.setParam(QStringLiteral("B"), QStringLiteral("第%1行").arg(i));
        ins.setParam(QStringLiteral("C"), i * 10);
        ins.execSql();
    }
    conn.commit();
}
} // namespace

class TestQuery : public QObject {
    Q_OBJECT
private slots:
    void navigationAndNamedParameters_data() { addBackendRows(); }
    void navigationAndNamedParameters()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fillNumbers(db, 12);
        Query q(db.connectionName());
        // The list form joins its parts with "\r\n", as the `sqlText` comparison below shows; the
        // doubled spaces are kept as given.
        q.setSql({QStringLiteral("select  *  from  Bd_数字"), QStringLiteral("where  值 >= :B1 and 值 <= :B10 order by 编号")});
        // B1 is a prefix of B10: setting one must not touch the other, or the range 20..50 would
        // change.
        q.setParam(QStringLiteral("B1"), 20);
        // A name given with its leading colon is also accepted and binds the same parameter.
        q.setParam(QStringLiteral(":B10"), 50);
        q.open();
        QCOMPARE(q.sqlText(), QStringLiteral("select  *  from  Bd_数字\r\nwhere  值 >= :B1 and 值 <= :B10 order by 编号"));
        // 值 from 20 to 50 matches 编号 2, 3, 4 and 5, so there are 4 rows and the first has 名称
        // "第2行".
        QCOMPARE(q.recordCount(), 4);
        QCOMPARE(q.text(QStringLiteral("名称")), QStringLiteral("第2行"));
        q.last();
        QCOMPARE(q.value(QStringLiteral("编号")).toInt(), 5);
        // `eof` is already true on the last row, not only after moving past it.
        QVERIFY(q.eof());
        q.prior();
        QCOMPARE(q.value(QStringLiteral("编号")).toInt(), 4);
        q.first();
        // `prior` on the first row sets `bof` and stays on 编号 2.
        q.prior();
        QVERIFY(q.bof());
        QCOMPARE(q.value(QStringLiteral("编号")).toInt(), 2);
    }

    void quotedColonAndMissingParameter_data() { addBackendRows(); }
    void quotedColonAndMissingParameter()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fillNumbers(db, 3);
        Query q(db.connectionName());
        // The colons inside the quoted '10:00:00' must not be read as parameters; only :A is.
        q.setSql(QStringLiteral("select 名称 from Bd_数字 where 名称 <> '10:00:00' and 编号 = :A"));
        q.setParam(QStringLiteral("A"), 2);
        q.open();
        QCOMPARE(q.text(0), QStringLiteral("第2行"));
        q.clearParams();
        // After `clearParams`, :A has no value, and opening throws DbError rather than running.
        QVERIFY_THROWS_EXCEPTION(DbError, q.open());
    }

    void editPostAndDeleteByKey_data() { addBackendRows(); }
    void editPostAndDeleteByKey()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        fillNumbers(db, 3);
        Query q(db.connectionName());
        // Edits and deletes are written to this table, with each row found by its key.
        q.setUpdateTable(QStringLiteral("Bd_数字"));
        q.setSql(QStringLiteral("select * from Bd_数字 order by 编号"));
        q.open();
        q.next();
        q.edit();
        q.setValue(QStringLiteral("名称"), QStringLiteral("改过"));
        q.post();
        QCOMPARE(q.text(QStringLiteral("名称")), QStringLiteral("改过"));
        // A column name that is not a plain name never reaches the statement.
        q.setValue(QStringLiteral("名称=null,编号"), 0);
        QVERIFY_THROWS_EXCEPTION(DbError, q.post());
        q.cancel();
        // Deletes the first row (编号 1), which leaves 2 rows in the Query and in the table.
        q.deleteCurrent();
        QCOMPARE(q.recordCount(), 2);
        Query check(db.connectionName());
        check.setSql(QStringLiteral("select 名称 from Bd_数字 order by 编号"));
        check.open();
        QCOMPARE(check.recordCount(), 2);
        check.last();
        QCOMPARE(check.text(0), QStringLiteral("第3行"));
    }

    void serverErrorCarriesTextAndStatement()
    {
        // Uses SQLite only and builds the database directly, with no backend data rows.
        TestDatabase db(Backend::Sqlite);
        Query q(db.connectionName());
        q.setSql(QStringLiteral("select * from Bd_没有这个表"));
        try {
            q.open();
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY(e.message().contains(QStringLiteral("Bd_没有这个表")));
            QCOMPARE(e.statement(), QStringLiteral("select * from Bd_没有这个表"));
        }
    }

    void modelReadsPagesNotTheWholeResult_data() { addBackendRows(); }
    void modelReadsPagesNotTheWholeResult()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        // With 6 more pages than the cache holds, plus a 7-row partial page, reading everything
        // must evict pages.
        const int rows = DataSetModel::PageSize * (DataSetModel::MaxCachedPages + 6) + 7;
        fillNumbers(db, rows);
        DataSetModel model(db.connectionName());
        const QString stmt = QStringLiteral("select * from Bd_数字 where 值 > :A order by 编号");
        // The count statement lets `rowCount` report every row at once, while only the first page
        // has been read.
        model.setQuery(stmt, {{QStringLiteral("A"), 0}}, db.dialect().countOf(stmt));
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.pagesRead(), 1);   // the first page, read with the statement
        QCOMPARE(model.data(model.index(rows - 1, 1)).toString(), QStringLiteral("第%1行").arg(rows));
        // Row 0 is 编号 1, whose 值 is 10.
        QCOMPARE(model.value(0, QStringLiteral("值")).toInt(), 10);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("值"));
        // Reading every row keeps at most the cache's pages.
        for (int r = 0; r < rows; r += 97)
            QCOMPARE(model.value(r, 0).toInt(), r + 1);
        // Row 5 was on the first page, which was evicted by then and must be read again.
        QCOMPARE(model.value(5, 0).toInt(), 6);   // an early page again, read anew
    }

    void modelWithoutCountGrowsOnDemand()
    {
        TestDatabase db(Backend::Sqlite);
        fillNumbers(db, 600);
        DataSetModel model(db.connectionName());
        // With no count statement, `rowCount` starts at one page and grows each time `fetchMore`
        // runs.
        model.setQuery(QStringLiteral("select * from Bd_数字 order by 编号"));
        QCOMPARE(model.rowCount(), DataSetModel::PageSize);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 600);
        QCOMPARE(model.value(599, 0).toInt(), 600);
    }

    // Other statements between two pages (a log row, a picker's query) must not
    // end the grid's reading early on any engine.
    void modelKeepsReadingWhenOtherStatementsRun_data() { addBackendRows(); }
    void modelKeepsReadingWhenOtherStatementsRun()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        // The flag comes from the dialect, so a separate reader connection is used only on engines
        // whose open cursor ends when another statement runs.
        DataSetModel::setOwnReaderConnection(db.connectionName(), db.dialect().cursorEndsOnOtherStatements());
        fillNumbers(db, 700);
        DataSetModel model(db.connectionName());
        model.setQuery(QStringLiteral("select * from Bd_数字 order by 编号"));
        QCOMPARE(model.rowCount(), DataSetModel::PageSize);
        while (model.canFetchMore({})) {
            // Runs a count on the same connection between page reads, so each page is fetched
            // after another statement.
            Query other(db.connectionName());
            other.setSql(QStringLiteral("select count(*) from Bd_数字"));
            other.open();
            QCOMPARE(other.value(0).toInt(), 700);
            model.fetchMore({});
        }
        QCOMPARE(model.rowCount(), 700);
        QCOMPARE(model.value(699, 0).toInt(), 700);
        // Resets the setting for this connection name so that the tests after this one read as
        // before.
        DataSetModel::setOwnReaderConnection(db.connectionName(), false);
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "test_query.moc"
