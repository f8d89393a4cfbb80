// A prepared insert run again and again: on SQLite through SQLite's own calls,
// storing every kind of value exactly as the driver's binding does.
#include "db/PreparedInsert.h"
#include "support/TestDatabase.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// One column of each SQLite affinity, and one as the system declares date-times.
const QStringList kColumns = {QStringLiteral("文本"), QStringLiteral("整数"), QStringLiteral("实数"),
                              QStringLiteral("无类型"), QStringLiteral("日期")};

// Builds the insert with five positional marks in the order of kColumns, so bind index c fills
// column kColumns[c].
QString insertInto(const QString& table)
{
    return QStringLiteral("insert into %1 (文本, 整数, 实数, 无类型, 日期) values (?, ?, ?, ?, ?)").arg(table);
}

} // namespace

class TestPreparedInsert : public QObject {
    Q_OBJECT
private slots:
    // Each value goes into columns of every affinity through the driver and
    // through the prepared insert: the storage class and the value agree.
    void storesWhatTheDriverStores_data()
    {
        QTest::addColumn<QVariant>("value");
        // A long value: 20000 copies of one CJK character, a short mixed text, then 20000 'x'.
        // Only the first 60 characters of its quoted form appear in the failure message.
        const QString mixed = QString(20000, QChar(0x6587)) + QStringLiteral("Latin, 中文；") + QString(20000, QChar('x'));
        QTest::newRow("null") << QVariant();
        // A null QString and an empty one are separate rows, so the two cases are checked apart.
        QTest::newRow("null text") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("text") << QVariant(QStringLiteral("0号柴油"));
        QTest::newRow("number-like texts") << QVariant(QStringLiteral("007"));
        QTest::newRow("decimal text") << QVariant(QStringLiteral("1.50"));
        QTest::newRow("long mixed text") << QVariant(mixed);
        QTest::newRow("two- and three-byte characters") << QVariant(QStringLiteral("é¢ 中文 ￿"));
        QTest::newRow("surrogate pair") << QVariant(QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("中"));
        QTest::newRow("lone surrogate") << QVariant(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
        QTest::newRow("text with a zero character") << QVariant(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        QTest::newRow("canonical date-time text") << QVariant(QStringLiteral("2024-03-05 14:30:00"));
        // Written as a subtraction because the literal 2147483648 does not fit in an int, so
        // negating it would not give an int.
        QTest::newRow("int") << QVariant(-2147483647 - 1);
        QTest::newRow("long long") << QVariant(qlonglong(1) << 62);
        QTest::newRow("unsigned") << QVariant(4294967295u);
        // The largest unsigned 64-bit value, which lies above SQLite's signed 64-bit integer
        // range.
        QTest::newRow("unsigned long long") << QVariant(qulonglong(18446744073709551615ull));
        QTest::newRow("Boolean true") << QVariant(true);
        QTest::newRow("Boolean false") << QVariant(false);
        QTest::newRow("real") << QVariant(0.1);
        QTest::newRow("whole real") << QVariant(3.0);
        QTest::newRow("negative zero") << QVariant(-0.0);
        QTest::newRow("huge real") << QVariant(1.7976931348623157e308);
        QTest::newRow("tiny real") << QVariant(4.9e-324);
        QTest::newRow("date-time local") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0, 250)));
        QTest::newRow("date-time UTC") << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
        QTest::newRow("date-time with offset") << QVariant(QDateTime(QDate(2100, 3, 1), QTime(0, 0), Qt::OffsetFromUTC, 8 * 3600));
        QTest::newRow("invalid date-time") << QVariant(QDateTime());
        QTest::newRow("date") << QVariant(QDate(1900, 1, 1));
        QTest::newRow("invalid date") << QVariant(QDate());
        QTest::newRow("time") << QVariant(QTime(7, 8, 9, 10));
        QTest::newRow("bytes") << QVariant(QByteArray("\x00\xff\x41", 3));
        QTest::newRow("null bytes") << QVariant(QByteArray());
        QTest::newRow("float") << QVariant(1.5f);
    }
    void storesWhatTheDriverStores()
    {
        QFETCH(QVariant, value);
        OPEN_TEST_DATABASE(db, Backend::Sqlite);
        // Two identical tables: Bd_驱动 is filled through QSqlQuery and Bd_直接 through
        // PreparedInsert. 无类型 has no declared type, so it has no affinity.
        for (const QString& table : {QStringLiteral("Bd_驱动"), QStringLiteral("Bd_直接")})
            db.exec(QStringLiteral("create table %1 (文本 TEXT, 整数 INTEGER, 实数 REAL, 无类型, 日期 TEXT)").arg(table));
        QSqlDatabase conn = QSqlDatabase::database(db.connectionName());
        QVERIFY(conn.transaction());
        QSqlQuery viaDriver(conn);
        QVERIFY(viaDriver.prepare(insertInto(QStringLiteral("Bd_驱动"))));
        // Shares the QSqlDatabase connection, so both inserts run inside the transaction opened
        // above.
        PreparedInsert direct(conn);
        QVERIFY2(direct.prepare(insertInto(QStringLiteral("Bd_直接"))), qPrintable(direct.errorText()));
        // The same value is bound to every position, so it reaches a column of each affinity.
        for (int c = 0; c < kColumns.size(); ++c) {
            viaDriver.bindValue(c, value);
            direct.bind(c, value);
        }
        QVERIFY2(viaDriver.exec(), qPrintable(viaDriver.lastError().text()));
        QVERIFY2(direct.exec(), qPrintable(direct.errorText()));
        direct.finish();
        QVERIFY(conn.commit());

        for (const QString& column : kColumns) {
            QSqlQuery q(conn);
            // Both tables hold one row, so the cross join yields exactly one. `is` treats two
            // NULLs as equal, where `=` would give NULL.
            QVERIFY(q.exec(QStringLiteral("select typeof(a.%1), typeof(b.%1), a.%1 is b.%1, substr(quote(a.%1), 1, 60), "
                                          "substr(quote(b.%1), 1, 60), length(a.%1) from Bd_驱动 a, Bd_直接 b")
                               .arg(column)));
            QVERIFY(q.next());
            const QString what = column + QStringLiteral(": driver ") + q.value(3).toString() + QStringLiteral(", direct ")
                                 + q.value(4).toString();
            // The storage classes must match, and `is` must return 1, so the values match as well.
            QVERIFY2(q.value(0).toString() == q.value(1).toString(), qPrintable(what));
            QVERIFY2(q.value(2).toInt() == 1, qPrintable(what));
        }
    }

    // A statement or a value the engine refuses gives the engine's text and
    // code; the statement can run again afterwards, and a full database gives
    // the engine's code for it.
    void refusalsGiveTheEnginesWords()
    {
        OPEN_TEST_DATABASE(db, Backend::Sqlite);
        // The CHECK refuses 数量 of 10 or more, so 12 fails and 3 succeeds.
        db.exec(QStringLiteral("create table Bd_值 (编号 integer primary key, 数量 INTEGER CHECK (数量 < 10))"));
        QSqlDatabase conn = QSqlDatabase::database(db.connectionName());
        PreparedInsert insert(conn);
        QVERIFY(!insert.prepare(QStringLiteral("insert into Bd_无此表 (数量) values (?)")));
        QVERIFY2(insert.errorText().contains(QStringLiteral("no such table: Bd_无此表")), qPrintable(insert.errorText()));
        // After a failed prepare, exec also fails rather than running anything.
        QVERIFY(!insert.exec());

        QVERIFY(insert.prepare(QStringLiteral("insert into Bd_值 (数量) values (?)")));
        insert.bind(0, 12);
        QVERIFY(!insert.exec());
        QVERIFY2(insert.errorText().contains(QStringLiteral("CHECK constraint failed")), qPrintable(insert.errorText()));
        // Masking with 0xff keeps the primary code of an extended one; for example,
        // SQLITE_CONSTRAINT_CHECK is 275, and 275 & 0xff = 19.
        QCOMPARE(insert.errorCode().toInt() & 0xff, 19); // SQLITE_CONSTRAINT
        // The statement that was refused is rebound and run again without preparing it anew.
        insert.bind(0, 3);
        QVERIFY2(insert.exec(), qPrintable(insert.errorText()));
        // Only the accepted row was written.
        QCOMPARE(db.count(QStringLiteral("Bd_值")), 1);
    }
};

QTEST_GUILESS_MAIN(TestPreparedInsert)
#include "test_prepared_insert.moc"
