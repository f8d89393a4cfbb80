/*
 * Checks how text typed for a field becomes a value of that field's type. Each data row gives a
 * type, the text, whether conversion succeeds and the value expected. On failure, the error
 * message must quote the text. A separate test checks that the SQL Server dialect's convertInput
 * accepts any text unchanged.
 */
#include "db/InputConversion.h"
#include "db/SqlServerDialect.h"

#include <QtTest>

class TestInputConversion : public QObject {
    Q_OBJECT
private slots:
    void convert_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("value");
        // Short aliases for the field types, held as int because the data column is an int;
        // convert() casts them back with FieldType(type).
        const int I = int(FieldType::Int), F = int(FieldType::Float), B = int(FieldType::Boolean),
                  D = int(FieldType::DateTime), V = int(FieldType::VarChar);
        QTest::newRow("int") << I << QStringLiteral(" 42 ") << true << QVariant(42LL);
        QTest::newRow("int letters") << I << QStringLiteral("12a") << false << QVariant();
        QTest::newRow("int decimal") << I << QStringLiteral("1.5") << false << QVariant();
        // A successful int comes back as a qlonglong (42LL above), yet a number past the 32-bit
        // int range must still be refused.
        QTest::newRow("int too large") << I << QStringLiteral("3000000000") << false << QVariant();
        QTest::newRow("int empty is 0") << I << QString() << true << QVariant(0);
        QTest::newRow("float") << F << QStringLiteral("3.14159") << true << QVariant(3.14159);
        QTest::newRow("float letters") << F << QStringLiteral("abc") << false << QVariant();
        QTest::newRow("True") << B << QStringLiteral("True") << true << QVariant(1);
        QTest::newRow("False") << B << QStringLiteral("False") << true << QVariant(0);
        QTest::newRow("true small") << B << QStringLiteral("true") << true << QVariant(1);
        QTest::newRow("boolean other") << B << QStringLiteral("yes") << false << QVariant();
        QTest::newRow("date") << D << QStringLiteral("2024-2-29") << true << QVariant(QStringLiteral("2024-02-29 00:00:00"));
        QTest::newRow("date time") << D << QStringLiteral("2024/03/01 8:05:09") << true
                                   << QVariant(QStringLiteral("2024-03-01 08:05:09"));
        // 2023 is not a leap year, so 29 February is refused even though the text has a valid date
        // shape; 2024-2-29 above is accepted and padded to two digits.
        QTest::newRow("impossible date") << D << QStringLiteral("2023-02-29") << false << QVariant();
        QTest::newRow("not a date") << D << QStringLiteral("明天") << false << QVariant();
        QTest::newRow("varchar untouched") << V << QStringLiteral(" 0805 ") << true << QVariant(QStringLiteral(" 0805 "));
    }
    void convert()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QVariant, value);
        const InputValue v = InputConversion::convert(FieldType(type), text);
        QCOMPARE(v.ok, ok);
        // On failure the value is not compared; the error must contain the text exactly as typed.
        if (ok)
            QCOMPARE(v.value, value);
        else
            QVERIFY(v.error.contains(text));
    }

    void sqlServerLeavesConversionToTheServer()
    {
        const InputValue v = SqlServerDialect().convertInput(FieldType::Int, QStringLiteral("abc"));
        QVERIFY(v.ok);
        QCOMPARE(v.value, QVariant(QStringLiteral("abc")));
    }
};

QTEST_GUILESS_MAIN(TestInputConversion)
#include "test_input_conversion.moc"
