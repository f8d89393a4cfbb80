// The meter simulator answering poll commands on a real pseudo-terminal.
#include "MeterEnd.h"
#include "PtyPair.h"

#include "fuelmon/link/HexText.h"
#include "fuelmon/link/MeterReply.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound in milliseconds for starting the simulator and for each wait on its answers.
constexpr int IoTimeoutMs = 10000;

// The simulator is found under the directory named by TABULON_APPDIR.
QString SimulatorPath()
{
    return qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/tools/tabulon-metersim");
}

} // namespace

// The test plays the link's side: it sends poll commands down a pty pair and checks what the
// simulator writes back.
class MeterSimTest : public QObject
{
    Q_OBJECT

private slots:
    void answersEachPoll_data();
    void answersEachPoll();
    void garblesTheChosenShareOfReplies();
    void refusesMissingReplies();
};

void MeterSimTest::answersEachPoll_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QByteArray>("answers");
    // Replies are used in order and the last one repeats: 3 polls give ":1234.5", "@0" and "@0".
    QTest::newRow("replies in order, the last repeated")
        << QStringList{"--reply", ":1234.5", "--reply", "@0"} << QByteArray() << 3
        << QByteArray(":1234.5\r\n@0\r\n@0\r\n");
    // The '#' line and the empty line yield no reply, "\xff" becomes the byte 0xFF, and each reply
    // is written in 3 pieces 20 ms apart.
    QTest::newRow("script file, replies in pieces")
        << QStringList{"--script", "SCRIPT", "--split", "3", "--gap-ms", "20"}
        << QByteArray("# lane 7\n:12\n\n@0\\xff\n") << 2 << QByteArray(":12\r\n@0\xff\r\n");
    // From the third poll on, "x" and a NUL come before each reply; the length 20 keeps those
    // NULs.
    QTest::newRow("stray bytes before the replies from the third on")
        << QStringList{"--reply", ":5", "--stray", "x\\x00", "--noise-from", "3"} << QByteArray() << 4
        << QByteArray(":5\r\n:5\r\nx\0:5\r\nx\0:5\r\n", 20);
    // The first answer shows the loading running at "<0.00"; at this rate it has finished by the
    // second poll, and ":5.00" repeats.
    QTest::newRow("a loading: running from the first poll, then finished")
        << QStringList{"--loading", "5", "--rate", "1000000"} << QByteArray() << 3
        << QByteArray("<0.00\r\n:5.00\r\n:5.00\r\n");
}

void MeterSimTest::answersEachPoll()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, script);
    QFETCH(int, polls);
    QFETCH(QByteArray, answers);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString scriptPath = dir.filePath(QStringLiteral("replies.txt"));
    QFile scriptFile(scriptPath);
    QVERIFY(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write(script);
    scriptFile.close();
    // Rows that use a script get the real file path in place of SCRIPT; other rows leave an empty
    // file unused.
    options.replaceInStrings(QStringLiteral("SCRIPT"), scriptPath);

    PtyPair pair(dir.path(), QStringLiteral("lane7"));
    QVERIFY(pair.Start());
    QProcess simulator;
    // --verbose makes the simulator write "listening" to stderr once it is ready.
    simulator.start(SimulatorPath(), QStringList{pair.MeterSide(), QStringLiteral("--verbose")} + options);
    QVERIFY(simulator.waitForStarted(IoTimeoutMs));
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += simulator.readAllStandardError()).contains("listening"), IoTimeoutMs);

    MeterEnd console; // the link's side, played by the test
    QVERIFY(console.Open(pair.LinkSide()));
    QByteArray expected;
    for (int poll = 1; poll <= polls; ++poll) {
        console.Send(fuelmon::PollCommand());
        // Each answer is awaited before the next poll, so the pairing is checked one by one.
        const qsizetype end = answers.indexOf("\r\n", expected.size()) + 2;
        // expected grows to the answers up to the poll-th line end, e.g. after poll 2 of the first
        // row ":1234.5\r\n@0\r\n".
        expected = answers.left(end);
        QTRY_COMPARE_WITH_TIMEOUT(console.received, expected, IoTimeoutMs);
    }

    simulator.kill();
    simulator.waitForFinished();
}

void MeterSimTest::garblesTheChosenShareOfReplies()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PtyPair pair(dir.path(), QStringLiteral("lane7"));
    QVERIFY(pair.Start());
    QProcess simulator;
    simulator.start(SimulatorPath(), {pair.MeterSide(), QStringLiteral("--verbose"), QStringLiteral("--reply"),
                                      QStringLiteral(":500.00"), QStringLiteral("--garble"),
                                      QStringLiteral("--noise-percent"), QStringLiteral("30")});
    QVERIFY(simulator.waitForStarted(IoTimeoutMs));
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += simulator.readAllStandardError()).contains("listening"), IoTimeoutMs);

    MeterEnd console;
    QVERIFY(console.Open(pair.LinkSide()));
    constexpr int Polls = 40;
    for (int poll = 1; poll <= Polls; ++poll) {
        console.Send(fuelmon::PollCommand());
        // Each poll waits for its own line end, so answers cannot run together.
        QTRY_COMPARE_WITH_TIMEOUT(console.received.count("\r\n"), poll, IoTimeoutMs);
    }

    // Each answer is the reply or the reply with one byte turned into noise, never a reply.
    const QByteArray reply(":500.00");
    int garbled = 0;
    // Splitting on '\n' leaves an empty piece after the last line; mid keeps only the answers, and
    // chopped drops each '\r'.
    for (const QByteArray& line : console.received.split('\n').mid(0, Polls)) {
        const QByteArray answer = line.chopped(1);
        QCOMPARE(answer.size(), reply.size());
        if (answer == reply)
            continue;
        ++garbled;
        int changed = 0;
        for (qsizetype i = 0; i < reply.size(); ++i)
            changed += answer.at(i) != reply.at(i);
        QCOMPARE(changed, 1);
        // A garbled answer must never parse as a meter reply.
        QVERIFY2(!fuelmon::ParseMeterReply(answer), answer.toHex(' ').constData());
    }
    // With 40 polls at 30 percent, about 12 are garbled; 4 to 24 leaves room for random spread.
    QVERIFY2(garbled >= 4 && garbled <= 24, QByteArray::number(garbled).constData());

    simulator.kill();
    simulator.waitForFinished();
}

void MeterSimTest::refusesMissingReplies()
{
    QProcess simulator;
    // Started with a port but no reply, it must exit with code 2 and name --reply on stderr.
    simulator.start(SimulatorPath(), {QStringLiteral("/dev/null")});
    QVERIFY(simulator.waitForFinished(IoTimeoutMs));
    QCOMPARE(simulator.exitCode(), 2);
    QVERIFY(simulator.readAllStandardError().contains("--reply"));
}

QTEST_GUILESS_MAIN(MeterSimTest)
#include "tst_metersim.moc"
