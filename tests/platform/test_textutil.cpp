/*
 * Checks text helpers against fixed inputs and outputs: a password digest taken over the text's
 * GB2312 bytes, GBK encoding in both directions, SQL string literals, a test for plain table and
 * column names, and conversion between Windows colour integers and QColor. Each data function
 * names its rows, so a failure shows which case broke.
 */
#include "platform/TextUtil.h"
#include "platform/WinColor.h"

#include <QtTest>

class TestTextUtil : public QObject {
    Q_OBJECT
private slots:
    void digest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        // An empty password gives the MD5 of zero bytes.
        QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("ascii") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        // MD5 of the GB2312 bytes C4 E3 BA C3 ("你好"), not of its UTF-8 bytes.
        QTest::newRow("chinese") << QStringLiteral("你好") << QStringLiteral("b94ae3c6d892b29cf48d9bea819b27b9");
    }
    void digest()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(TextUtil::passwordDigest(password), digest);
    }

    void gbkBytes()
    {
        // Uses the same four bytes as the chinese digest row, checked in both directions.
        QCOMPARE(TextUtil::gbkBytes(QStringLiteral("你好")), QByteArray("\xC4\xE3\xBA\xC3"));
        QCOMPARE(TextUtil::fromGbk(QByteArray("\xC4\xE3\xBA\xC3")), QStringLiteral("你好"));
    }

    void literal_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << QStringLiteral("客户") << QStringLiteral("'客户'");
        QTest::newRow("quote") << QStringLiteral("O'Brien") << QStringLiteral("'O''Brien'");
        // The text has four quotes. Each one is doubled and the whole text is wrapped in quotes,
        // so it stays one literal.
        QTest::newRow("injection") << QStringLiteral("' or '1'='1") << QStringLiteral("''' or ''1''=''1'");
        // An empty value still gives a pair of quotes.
        QTest::newRow("empty") << QString() << QStringLiteral("''");
    }
    void literal()
    {
        QFETCH(QString, value);
        QFETCH(QString, literal);
        QCOMPARE(TextUtil::sqlLiteral(value), literal);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asTable");
        QTest::addColumn<bool>("asColumn");
        QTest::newRow("chinese") << QStringLiteral("客户资料") << true << true;
        // A name that starts with a digit passes as a table name but fails as a column name.
        QTest::newRow("system table") << QStringLiteral("2建立系统主菜单") << true << false;
        QTest::newRow("underscore") << QStringLiteral("a_1") << true << true;
        QTest::newRow("blank inside") << QStringLiteral("客户 资料") << false << false;
        QTest::newRow("statement") << QStringLiteral("x;drop table y") << false << false;
        QTest::newRow("bracket") << QStringLiteral("a]") << false << false;
        QTest::newRow("quote") << QStringLiteral("a'b") << false << false;
        QTest::newRow("empty") << QString() << false << false;
        // In these rows, a blank, a semicolon, a bracket, a quote or hyphens make a name fail both
        // ways, and so does an empty name.
        QTest::newRow("comment") << QStringLiteral("a--") << false << false;
    }
    void identifiers()
    {
        QFETCH(QString, name);
        QFETCH(bool, asTable);
        QFETCH(bool, asColumn);
        // The second argument selects table rules when true and column rules when false.
        QCOMPARE(TextUtil::isPlainIdentifier(name, true), asTable);
        QCOMPARE(TextUtil::isPlainIdentifier(name, false), asColumn);
    }

    void windowsColours()
    {
        // Blue in the high byte: 15847087 is hex F1CEAF, so red AF, green CE, blue F1.
        QCOMPARE(WinColor::toQColor(15847087), QColor(0xAF, 0xCE, 0xF1));
        // Red sits in the low byte, so 0x0000FF is pure red.
        QCOMPARE(WinColor::toQColor(0x0000FF), QColor(Qt::red));
        // fromQColor packs the channels back in the same order, giving the starting number.
        QCOMPARE(WinColor::fromQColor(QColor(0xAF, 0xCE, 0xF1)), 15847087);
    }
};

QTEST_GUILESS_MAIN(TestTextUtil)
#include "test_textutil.moc"
