// The meter simulator answering poll commands on a real pseudo-terminal.
#include "MeterEnd.h"
#include "PtyPair.h"

#include "fuelmon/link/HexText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int IoTimeoutMs = 10000;

QString SimulatorPath()
{
    return qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/tools/tabulon-metersim");
}

} // namespace

class MeterSimTest : public QObject
{
    Q_OBJECT

private slots:
    void answersEachPoll_data();
    void answersEachPoll();
    void refusesMissingReplies();
};

void MeterSimTest::answersEachPoll_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QByteArray>("answers");
    QTest::newRow("replies in order, the last repeated")
        << QStringList{"--reply", ":1234.5", "--reply", "@0"} << QByteArray() << 3
        << QByteArray(":1234.5\r\n@0\r\n@0\r\n");
    QTest::newRow("script file, replies in pieces")
        << QStringList{"--script", "SCRIPT", "--split", "3", "--gap-ms", "20"}
        << QByteArray("# lane 7\n:12\n\n@0\\xff\n") << 2 << QByteArray(":12\r\n@0\xff\r\n");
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
    options.replaceInStrings(QStringLiteral("SCRIPT"), scriptPath);

    PtyPair pair(dir.path(), QStringLiteral("lane7"));
    QVERIFY(pair.Start());
    QProcess simulator;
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
        expected = answers.left(end);
        QTRY_COMPARE_WITH_TIMEOUT(console.received, expected, IoTimeoutMs);
    }

    simulator.kill();
    simulator.waitForFinished();
}

void MeterSimTest::refusesMissingReplies()
{
    QProcess simulator;
    simulator.start(SimulatorPath(), {QStringLiteral("/dev/null")});
    QVERIFY(simulator.waitForFinished(IoTimeoutMs));
    QCOMPARE(simulator.exitCode(), 2);
    QVERIFY(simulator.readAllStandardError().contains("--reply"));
}

QTEST_GUILESS_MAIN(MeterSimTest)
#include "tst_metersim.moc"
