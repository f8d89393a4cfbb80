// The meter link's pure parts: hex text, port names, replies, the extension flag.
#include "fuelmon/link/ExtensionFlag.h"
#include "fuelmon/link/HexText.h"
#include "fuelmon/link/LoadingWatch.h"
#include "fuelmon/link/MeterReply.h"
#include "fuelmon/link/PortNames.h"
#include "fuelmon/link/ReplyAssembler.h"

#include <QtTest>

using namespace fuelmon;

// Each row fixes inputs and expected outputs of a free function or small class from the meter
// link, so these tests need no port, meter or database.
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
    void loadingStatus_data();
    void loadingStatus();
    void loadingWatch_data();
    void loadingWatch();
    void replyAssembler_data();
    void replyAssembler();
    void extensionFlag_data();
    void extensionFlag();
};

// Hex text is read as pairs of digits from the left, and any non-hex character ends a pair. So "D
// 0A" gives 0D 0A, and "3B3" gives 3B then a lone 3 that becomes 03. Separators alone or an empty
// string give no bytes.
void LinkValuesTest::hexTextToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The same seven bytes that pollCommandIsSevenBytes expects from PollCommand(), written as
    // spaced hex text.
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

// Port COMn maps to /dev/ttyS(n-1), so COM3 gives ttyS2 and \\.\COM22 gives ttyS21. The match
// ignores case and accepts the prefix. A name that is not a COM port, and COM0, both give an empty
// string.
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

// statusCode is the upper-case hex of the status byte: ':' gives 3A, '@' gives 40, '<' gives 3C
// and '=' gives 3D. Bytes before the first status byte are skipped. The rest must be blanks around
// a plain signed decimal with a dot. An empty rest is reported as "Null".
void LinkValuesTest::parseMeterReply_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("isReply");
    QTest::addColumn<QString>("statusCode");
    QTest::addColumn<QString>("reading");
    QTest::newRow("colon and reading") << QByteArray(":1234.5") << true << "3A" << "1234.5";
    QTest::newRow("blanks around the reading") << QByteArray("@  0.25 ") << true << "40" << "0.25";
    QTest::newRow("signed whole number") << QByteArray(":-12") << true << "3A" << "-12";
    QTest::newRow("loading running") << QByteArray("<120.50") << true << "3C" << "120.50";
    QTest::newRow("loading held") << QByteArray("=120.50") << true << "3D" << "120.50";
    QTest::newRow("status only: the meter has no reading") << QByteArray(":") << true << "3A" << "Null";
    QTest::newRow("stray byte before the reply") << QByteArray("x:500.00") << true << "3A" << "500.00";
    QTest::newRow("control and high bytes before the reply")
        << QByteArray("\0\xff\x01\n<7", 6) << true << "3C" << "7";
    // Each row from here on must be rejected. The causes are a unit, a comma, a stray symbol, an
    // unknown status byte, a second status byte inside the number, or a NUL or non-ASCII byte.
    QTest::newRow("rest not a number") << QByteArray(":12kg") << false << "" << "";
    QTest::newRow("decimal comma") << QByteArray(":12,5") << false << "" << "";
    QTest::newRow("garbled digit") << QByteArray(":5#0.00") << false << "" << "";
    QTest::newRow("garbled status byte") << QByteArray("#500.00") << false << "" << "";
    QTest::newRow("status byte inside the number") << QByteArray(":50@00") << false << "" << "";
    QTest::newRow("letter is no status") << QByteArray("z7") << false << "" << "";
    // ';' starts the poll command, so a line that echoes that command is not taken as a reply.
    QTest::newRow("poll command is no status") << QByteArray(";1111") << false << "" << "";
    QTest::newRow("empty line") << QByteArray() << false << "" << "";
    QTest::newRow("NUL byte in the reply") << QByteArray(":1\0" "2", 4) << false << "" << "";
    QTest::newRow("non-ASCII byte in the reply") << QByteArray(":12\xB0") << false << "" << "";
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

// Only 3A counts as finished, and only 3C or 3D as in progress. The check is case-sensitive, so
// "3a" is neither, and 40 or an empty code is neither.
void LinkValuesTest::loadingStatus_data()
{
    QTest::addColumn<QString>("statusCode");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<bool>("finished");
    QTest::newRow("3A finished") << "3A" << false << true;
    QTest::newRow("3C running") << "3C" << true << false;
    QTest::newRow("3D held") << "3D" << true << false;
    QTest::newRow("40 ready") << "40" << false << false;
    QTest::newRow("no reply yet") << "" << false << false;
    QTest::newRow("lower-case code") << "3a" << false << false;
}

void LinkValuesTest::loadingStatus()
{
    QFETCH(QString, statusCode);
    QFETCH(bool, inProgress);
    QFETCH(bool, finished);
    QCOMPARE(IsLoadingInProgress(statusCode), inProgress);
    QCOMPARE(IsLoadingFinished(statusCode), finished);
}

// The counter counts only seconds with a reading. The status at the fifteenth counted second
// decides the outcome. A finished status there records at once. An in-progress status there waits,
// and records at the first finished second that follows. Any other status means the loading is
// never recorded.
void LinkValuesTest::loadingWatch_data()
{
    // One entry per second: the lane's status code then, "-" for a second without a reading.
    QTest::addColumn<QStringList>("seconds");
    QTest::addColumn<int>("recordedAt"); // the second (from 1) at which it records, 0 never
    QTest::addColumn<int>("counter");    // seconds with a reading at the end
    const QStringList fourteen(14, QStringLiteral("3A"));
    QTest::newRow("finished at the fifteenth") << fourteen + QStringList{"3A", "3A"} << 15 << 16;
    // The two leading dashes push the fourteen 3A readings to seconds 3 to 16. The dash at 17 is
    // not counted, so the fifteenth reading is at second 18. The counter ends at 15.
    QTest::newRow("seconds without a reading do not count")
        << QStringList{"-", "-"} + fourteen + QStringList{"-", "3A"} << 18 << 15;
    QTest::newRow("other status at the fifteenth: never") << fourteen + QStringList{"40", "3A", "3A"} << 0 << 17;
    // Seconds 1 to 15 are 3C, so the watch waits. Then come 3D at 16, a dash at 17 and 3C at 18.
    // The first 3A at 19 records. The 3A at 20 does not record again. Nineteen of the twenty
    // seconds have a reading.
    QTest::newRow("in progress at the fifteenth: recorded when finished")
        << QStringList(15, QStringLiteral("3C")) + QStringList{"3D", "-", "3C", "3A", "3A"} << 19 << 19;
    QTest::newRow("in progress, then another status: never")
        << QStringList(15, QStringLiteral("3C")) + QStringList{"40", "3A"} << 0 << 17;
    QTest::newRow("in progress before the fifteenth does not matter")
        << QStringList(14, QStringLiteral("3C")) + QStringList{"3A"} << 15 << 15;
}

void LinkValuesTest::loadingWatch()
{
    QFETCH(QStringList, seconds);
    QFETCH(int, recordedAt);
    QFETCH(int, counter);
    LoadingWatch watch;
    int recorded = 0;
    for (int second = 1; second <= seconds.size(); ++second) {
        const QString status = seconds.at(second - 1);
        // Tick receives whether this second brought a reading and the status code. It returns true
        // only in the second the loading should be recorded.
        if (watch.Tick(status != QLatin1String("-"), status)) {
            QCOMPARE(recorded, 0); // at most once
            recorded = second;
        }
    }
    QCOMPARE(recorded, recordedAt);
    QCOMPARE(watch.Counter(), counter);
}

// A reply ends only at CR immediately followed by LF, which may arrive in separate pieces. The
// terminator is removed. Bytes after the last terminator stay pending for the next piece.
void LinkValuesTest::replyAssembler_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("pending");
    QTest::addColumn<int>("overlong");
    using L = QList<QByteArray>;
    QTest::newRow("whole reply") << L{":1.5\r\n"} << L{":1.5"} << QByteArray() << 0;
    QTest::newRow("three pieces") << L{":12", "34.", "5\r\n"} << L{":1234.5"} << QByteArray() << 0;
    QTest::newRow("CR and LF in different pieces") << L{":7\r", "\n"} << L{":7"} << QByteArray() << 0;
    QTest::newRow("one piece ends one reply and starts the next")
        << L{":1\r\n@", "2\r\n"} << L{":1", "@2"} << QByteArray() << 0;
    QTest::newRow("unfinished reply waits") << L{":1\r\n:2"} << L{":1"} << QByteArray(":2") << 0;
    QTest::newRow("bare LF does not end a reply") << L{":1\n"} << L{} << QByteArray(":1\n") << 0;
    // A piece one byte longer than MaxPendingBytes with no terminator is discarded completely.
    // Nothing stays pending, and the drop is reported once through the out-parameter.
    QTest::newRow("overlong garbage dropped")
        << L{QByteArray(ReplyAssembler::MaxPendingBytes + 1, 'x')} << L{} << QByteArray() << 1;
}

void LinkValuesTest::replyAssembler()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, pending);
    QFETCH(int, overlong);
    ReplyAssembler assembler;
    QList<QByteArray> completed;
    int dropped = 0;
    for (const QByteArray& piece : pieces) {
        // overlongNow is reset before each Add so that each piece reports only its own drops. The
        // sum is then compared with the row's expected total.
        int overlongNow = 0;
        completed += assembler.Add(piece, &overlongNow);
        dropped += overlongNow;
    }
    QCOMPARE(completed, replies);
    QCOMPARE(assembler.Pending(), pending);
    QCOMPARE(dropped, overlong);
}

// The stored text is trimmed and read as an integer. Any nonzero value, even -3, is true. Absent
// or non-integer text such as "True" is false.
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
