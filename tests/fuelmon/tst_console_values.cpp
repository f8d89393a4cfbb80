// The lane console's rules that need no window: short codes, lookup statements, the
// Option.ini port mapping, lane totals and the lane sections of Option.ini.
#include "fuelmon/console/LaneStore.h"
#include "fuelmon/console/LaneTotal.h"
#include "fuelmon/console/LetterCode.h"
#include "db/SqlDialect.h"
#include "fuelmon/console/LookupStatement.h"
#include "fuelmon/console/PortMapping.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace fuelmon;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed open marks the running test as failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class ConsoleValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void letterCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isCode");
        // Blanks around the text are ignored, and empty or all-blank text counts as a code. A
        // digit, an inner blank, a quote, Chinese text or a full-width letter makes the text not a
        // code.
        QTest::newRow("letters") << "bjRQ" << true;
        QTest::newRow("blanks around") << "  SH  " << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("ends with a digit") << "QY9" << false;
        QTest::newRow("Chinese name") << "北京燃气公司" << false;
        QTest::newRow("blank inside") << "B J" << false;
        QTest::newRow("quote") << "O'N" << false;
        QTest::newRow("full-width letter") << "Ａ" << false;
    }
    void letterCode()
    {
        QFETCH(QString, text);
        QFETCH(bool, isCode);
        QCOMPARE(IsLetterCode(text), isCode);
    }

    void lookupStatement_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("statement");
        // The expected statements match character for character, double spaces included. The code
        // appears in both like patterns.
        QTest::newRow("customer") << int(LookupKind::Customer) << "bj"
                                  << "Select  客户名称,简码  From   Bd_客户名称   Where  简码  like  '%bj%' or  客户名称  like '%bj%'";
        QTest::newRow("product") << int(LookupKind::Product) << "QY"
                                 << "Select  品名,简码  From   Bd_品名设置   Where  简码  like  '%QY%' or  品名  like '%QY%'";
        // A single quote in the code is doubled in both patterns, so 'a'b' becomes '%a''b%'.
        QTest::newRow("mode, quote doubled") << int(LookupKind::Mode) << "a'b"
                                             << "Select  模式,简码  From   Bd_模式设置   Where  简码  like  '%a''b%' or  模式  like '%a''b%'";
    }
    void lookupStatement()
    {
        QFETCH(int, kind);
        QFETCH(QString, code);
        QFETCH(QString, statement);
        QCOMPARE(LookupStatement(LookupKind(kind), code, *makeDialect(Backend::SqlServer)), statement);
    }

    void portMapping_data()
    {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QString>("device");
        QTest::newRow("mapped") << "COM9" << "/dev/ttyUSB0";
        // Keys are matched regardless of case and of the blanks around '=', and the \\.\COM12
        // device form resolves like COM12.
        QTest::newRow("device form, mapped, key in other case") << "\\\\.\\COM12" << "/tmp/lane10";
        // An unmapped COMn falls back to /dev/ttyS(n-1): COM3 gives ttyS2 and COM22 gives ttyS21.
        QTest::newRow("not mapped: default") << "COM3" << "/dev/ttyS2";
        // COM22 is present in the file but empty, and an empty value falls back to the default
        // like a missing key.
        QTest::newRow("empty value: default") << "\\\\.\\COM22" << "/dev/ttyS21";
        // A name that is not a COM port resolves to an empty string.
        QTest::newRow("not a port") << "LPT1" << "";
    }
    void portMapping()
    {
        QFETCH(QString, portName);
        QFETCH(QString, device);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Option.ini"));
        // The lines end in CR LF under the [串口] section, and one key has blanks around its '='.
        WriteFile(path, "[串口]\r\nCOM9=/dev/ttyUSB0\r\ncom12 = /tmp/lane10\r\nCOM22=\r\n");
        QCOMPARE(OptionIniPortResolver(path)(portName), device);
    }

    void portMappingWithoutFile()
    {
        // With no file at all, the defaults still apply: COM9 gives /dev/ttyS8.
        QCOMPARE(OptionIniPortResolver(QStringLiteral("/nonexistent/Option.ini"))(QStringLiteral("COM9")),
                 QStringLiteral("/dev/ttyS8"));
    }

    void laneTotal_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<QString>("sum"); // empty: refused
        QTest::newRow("two decimals") << "0.00" << "1234.5" << "1234.50";
        QTest::newRow("reset total") << "0.0" << "12" << "12.00";
        // Sums are formatted to two decimals with rounding, so 0 plus 3.456 gives 3.46. A stored
        // Null total counts as 0.
        QTest::newRow("stored Null counts as 0") << "Null" << "3.456" << "3.46";
        QTest::newRow("adds up") << "100.25" << "0.5" << "100.75";
        // 999999.99 plus 0.01 gives 1000000.00, with no grouping separator.
        QTest::newRow("no thousands separator") << "999999.99" << "0.01" << "1000000.00";
        QTest::newRow("reading not a number") << "0.00" << "Null" << "";
        QTest::newRow("total not a number") << "abc" << "1" << "";
    }
    void laneTotal()
    {
        QFETCH(QString, total);
        QFETCH(QString, reading);
        QFETCH(QString, sum);
        QString error;
        const std::optional<QString> result = AddToLaneTotal(total, reading, &error);
        QCOMPARE(result.value_or(QString()), sum);
        // This checks that the error text is set exactly when the sum is refused, and left empty
        // otherwise.
        QCOMPARE(error.isEmpty(), !sum.isEmpty());
    }

    void laneSectionsRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Option.ini"));
        // The [Font] section must survive the write of the lane sections.
        WriteFile(path, "[Font]\r\nSize=12\r\n[扩展]\r\n是否扩展=1\r\n");
        LaneStates states;
        // Index n-1 of LaneStates maps to section "n#". Index 0 is 1# and index 6 is 7#.
        states[0] = {QStringLiteral("12.50"), QStringLiteral("北京燃气公司"), QStringLiteral("0号柴油"),
                     QStringLiteral("定量"), QStringLiteral("出货")};
        states[6] = {QStringLiteral("Null"), QStringLiteral("不在列表里的客户"), QString(), QString(), QStringLiteral("进货")};
        {
            IniFile ini(path);
            WriteLaneStates(ini, states);
            // The inner IniFile is flushed and destroyed before a fresh one rereads the file from
            // disk.
            QVERIFY(ini.flush());
        }
        const IniFile ini(path);
        // Lanes left untouched still get every key written, so 20# has JinChuHuo and 2# gets the
        // default total 0.00.
        QVERIFY(ini.hasKey(QStringLiteral("20#"), QStringLiteral("JinChuHuo")));     // empty texts are written
        QVERIFY(ini.hasKey(QStringLiteral("7#"), QStringLiteral("PinMing")));
        QCOMPARE(ini.readString(QStringLiteral("LeiJi"), QStringLiteral("2#")), QStringLiteral("0.00"));
        QCOMPARE(ini.readInteger(QStringLiteral("Font"), QStringLiteral("Size"), 0), 12);
        const LaneStates back = ReadLaneStates(ini);
        // Every lane is compared, so the defaults of the untouched lanes must also round-trip.
        for (int n = 1; n <= LaneCount; ++n) {
            const LaneState& a = states[n - 1];
            const LaneState& b = back[n - 1];
            QCOMPARE(b.total, a.total);
            QCOMPARE(QStringList({b.customer, b.product, b.mode, b.direction}),
                     QStringList({a.customer, a.product, a.mode, a.direction}));
        }
    }

    void missingKeysGiveDefaults()
    {
        // A missing file gives, for lane 20 (index 19), the total 0.00 and empty texts.
        const LaneStates states = ReadLaneStates(IniFile(QStringLiteral("/nonexistent/Option.ini")));
        QCOMPARE(states[19].total, QStringLiteral("0.00"));
        QVERIFY(states[19].customer.isEmpty() && states[19].direction.isEmpty());
    }
};

QTEST_APPLESS_MAIN(ConsoleValuesTest)
#include "tst_console_values.moc"
