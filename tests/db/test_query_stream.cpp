// Reading a statement's rows once, forward, for writing them to a file:
// SQLite's own statement, PostgreSQL's COPY.
#include "db/DbError.h"
#include "db/Query.h"
#include "db/QueryStream.h"
#include "support/TestDatabase.h"

#include <QtTest>

class TestQueryStream : public QObject {
    Q_OBJECT
private slots:
    // Every kind of value as the engine writes it: the date-time as its own text
    // (not a date-time value turned into text), texts with tabs, line breaks and
    // backslashes unchanged, NULL as a null value.
    void valuesAsTheEngineWritesThem_data() { addBackendRows(); }
    void valuesAsTheEngineWritesThem()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        const bool pg = db.backend() == Backend::Postgres;
        db.exec(QStringLiteral("create table Bd_流 (编号 integer primary key, 名称 varchar(40), 单价 %1, 日期 %2)")
                    .arg(pg ? QStringLiteral("double precision") : QStringLiteral("double"),
                         pg ? QStringLiteral("timestamp(0)") : QStringLiteral("datetime")));
        db.exec(QStringLiteral("insert into Bd_流 values (1, 'a\tb\\c' || chr(10) || 'd', 2.5, '2024-03-05 14:30:00')")
                    .replace(QStringLiteral("chr(10)"), pg ? QStringLiteral("chr(10)") : QStringLiteral("char(10)")));
        db.exec(QStringLiteral("insert into Bd_流 values (2, null, null, null)"));

        auto stream = QueryStream::open(db.connectionName(), QStringLiteral("select * from Bd_流 order by 编号"));
        QCOMPARE(stream->columnNames(), QStringList({"编号", "名称", "单价", "日期"}));
        QVariantList row;
        QVERIFY(stream->next(row));
        QCOMPARE(row.at(0).toLongLong(), 1);
        QCOMPARE(row.at(1).toString(), QStringLiteral("a\tb\\c\nd"));
        QCOMPARE(row.at(2).toDouble(), 2.5);
        QCOMPARE(row.at(3).typeId(), QMetaType::QString);
        QCOMPARE(row.at(3).toString(), QStringLiteral("2024-03-05 14:30:00"));
        QVERIFY(stream->next(row));
        for (int c = 1; c < 4; ++c)
            QVERIFY(row.at(c).isNull());
        QVERIFY(!stream->next(row));
    }

    // A stream left before its end leaves the connection ready for the next statement;
    // a failing statement throws the engine's text.
    void leftEarlyAndFailing_data() { addBackendRows(); }
    void leftEarlyAndFailing()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        db.exec(QStringLiteral("create table Bd_流 (编号 integer primary key)"));
        db.exec(QStringLiteral("insert into Bd_流 values (1), (2), (3)"));
        {
            auto stream = QueryStream::open(db.connectionName(), QStringLiteral("select 编号 from Bd_流"));
            QVariantList row;
            QVERIFY(stream->next(row));
        }
        QCOMPARE(db.count(QStringLiteral("Bd_流")), 3);
        QVERIFY_THROWS_EXCEPTION(DbError, QueryStream::open(db.connectionName(), QStringLiteral("select 无此列 from Bd_流")));
        QCOMPARE(db.count(QStringLiteral("Bd_流")), 3);
    }
};

QTEST_GUILESS_MAIN(TestQueryStream)
#include "test_query_stream.moc"
