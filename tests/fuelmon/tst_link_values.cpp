// The meter link's pure parts: hex text, port names, replies, the extension flag.
#include "fuelmon/link/ExtensionFlag.h"
#include "fuelmon/link/HexText.h"
#include "fuelmon/link/MeterReply.h"
#include "fuelmon/link/PortNames.h"
#include "fuelmon/link/ReplyAssembler.h"

#include <QtTest>

using namespace fuelmon;

class LinkValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void hexTextToBytes_data();
    void hexTextToBytes();
    void pollCommandIsSevenBytes();
    void portNames_data();
    void portNames();
    void defaultPortDevice_data();
    void defaultPortDevice();
    void parseMeterReply_data();
    void parseMeterReply();
    void replyAssembler_data();
    void replyAssembler();
    void extensionFlag_data();
    void extensionFlag();
};

void LinkValuesTest::hexTextToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("poll command") << "3B 31 31 31 31 0D 0A" << QByteArray::fromHex("3B313131310D0A");
    QTest::newRow("lower-case digits") << "0d 0a" << QByteArray::fromHex("0D0A");
    QTest::newRow("lone digit before a separator") << "D 0A" << QByteArray::fromHex("0D0A");
    QTest::newRow("paired from the left") << "3B3" << QByteArray::fromHex("3B03");
    QTest::newRow("other separators") << "3b-31,,0D" << QByteArray::fromHex("3B310D");
    QTest::newRow("trailing separators") << "0A   " << QByteArray::fromHex("0A");
    QTest::newRow("separators only") << " -,; " << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void LinkValuesTest::hexTextToBytes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexTextToBytes(text), bytes);
}

void LinkValuesTest::pollCommandIsSevenBytes()
{
    QCOMPARE(PollCommand(), QByteArray(";1111\r\n"));
}

void LinkValuesTest::portNames_data()
{
    QTest::addColumn<int>("lane");
    QTest::addColumn<QString>("name");
    QTest::newRow("lane 1") << 1 << "COM3";
    QTest::newRow("lane 7") << 7 << "COM9";
    QTest::newRow("lane 8") << 8 << "\\\\.\\COM10";
    QTest::newRow("lane 10") << 10 << "\\\\.\\COM12";
    QTest::newRow("lane 20") << 20 << "\\\\.\\COM22";
}

void LinkValuesTest::portNames()
{
    QFETCH(int, lane);
    QFETCH(QString, name);
    QCOMPARE(CommName(lane), name);
}

void LinkValuesTest::defaultPortDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    QTest::newRow("plain") << "COM3" << "/dev/ttyS2";
    QTest::newRow("device namespace") << "\\\\.\\COM22" << "/dev/ttyS21";
    QTest::newRow("lower case") << "com1" << "/dev/ttyS0";
    QTest::newRow("not a port") << "LPT1" << "";
    QTest::newRow("port 0") << "COM0" << "";
}

void LinkValuesTest::defaultPortDevice()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    QCOMPARE(DefaultPortDevice(name), device);
}

void LinkValuesTest::parseMeterReply_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isReply");
    QTest::addColumn<QString>("statusCode");
    QTest::addColumn<QString>("reading");
    QTest::newRow("colon and reading") << QByteArray(":1234.5") << true << "3A" << "1234.5";
    QTest::newRow("blanks around the reading") << QByteArray("@  0.25 ") << true << "40" << "0.25";
    QTest::newRow("signed whole number") << QByteArray(":-12") << true << "3A" << "-12";
    QTest::newRow("status only") << QByteArray(":") << true << "3A" << "Null";
    QTest::newRow("rest not a number") << QByteArray(":12kg") << true << "3A" << "Null";
    QTest::newRow("decimal comma") << QByteArray(":12,5") << true << "3A" << "Null";
    QTest::newRow("lower-case letter status") << QByteArray("z7") << true << "7A" << "7";
    QTest::newRow("empty line") << QByteArray() << false << "" << "";
    QTest::newRow("NUL byte") << QByteArray(":1\0" "2", 4) << false << "" << "";
    QTest::newRow("non-ASCII byte") << QByteArray(":12\xB0") << false << "" << "";
}

void LinkValuesTest::parseMeterReply()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, isReply);
    QFETCH(QString, statusCode);
    QFETCH(QString, reading);
    const std::optional<MeterReply> reply = ParseMeterReply(line);
    QCOMPARE(reply.has_value(), isReply);
    if (reply) {
        QCOMPARE(reply->statusCode, statusCode);
        QCOMPARE(reply->reading, reading);
    }
}

void LinkValuesTest::replyAssembler_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("pending");
    using L = QList<QByteArray>;
    QTest::newRow("whole reply") << L{":1.5\r\n"} << L{":1.5"} << QByteArray();
    QTest::newRow("three pieces") << L{":12", "34.", "5\r\n"} << L{":1234.5"} << QByteArray();
    QTest::newRow("CR and LF in different pieces") << L{":7\r", "\n"} << L{":7"} << QByteArray();
    QTest::newRow("one piece ends one reply and starts the next")
        << L{":1\r\n@", "2\r\n"} << L{":1", "@2"} << QByteArray();
    QTest::newRow("unfinished reply waits") << L{":1\r\n:2"} << L{":1"} << QByteArray(":2");
    QTest::newRow("bare LF does not end a reply") << L{":1\n"} << L{} << QByteArray(":1\n");
    QTest::newRow("overlong garbage dropped")
        << L{QByteArray(ReplyAssembler::MaxPendingBytes + 1, 'x')} << L{} << QByteArray();
}

void LinkValuesTest::replyAssembler()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, pending);
    ReplyAssembler assembler;
    QList<QByteArray> completed;
    for (const QByteArray& piece : pieces)
        completed += assembler.Add(piece);
    QCOMPARE(completed, replies);
    QCOMPARE(assembler.Pending(), pending);
}

void LinkValuesTest::extensionFlag_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("flag");
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("other integer") << "-3" << true;
    QTest::newRow("blanks around") << " 1 " << true;
    QTest::newRow("not an integer") << "True" << false;
}

void LinkValuesTest::extensionFlag()
{
    QFETCH(QString, stored);
    QFETCH(bool, flag);
    QCOMPARE(ExtensionFlagFromText(stored), flag);
}

QTEST_GUILESS_MAIN(LinkValuesTest)
#include "tst_link_values.moc"
