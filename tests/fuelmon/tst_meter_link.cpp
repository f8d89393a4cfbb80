// The meter link over real pseudo-terminals: poll bursts, replies, closing, unplugging.
#include "MeterEnd.h"
#include "PtyPair.h"

#include "fuelmon/link/ExtensionFlag.h"
#include "fuelmon/link/HexText.h"
#include "fuelmon/link/MeterLink.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <map>
#include <memory>

using namespace fuelmon;

namespace {

// Upper bound in milliseconds for every QTRY wait on pty traffic: bytes cross the pseudo-terminals
// asynchronously, so each check keeps running the event loop until it holds or this time runs out.
constexpr int IoTimeoutMs = 10000;

// Drives one whole burst by hand by calling the link's timer slot once per poll with the lane's
// own poll timer, so no real timer interval has to pass and the tick count is exact.
void TickBurst(MeterLink& link, int lane)
{
    for (int i = 0; i < MeterLink::BurstLength; ++i)
        link.Timer31Timer(link.PollTimer(lane));
}

} // namespace

// Every test builds its own pty pairs in a fresh temporary directory; init and cleanup run around
// each test function and around each data row.
class MeterLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void burstSendsFiftyPollsAndStops();
    void burstOnClosedPortSendsNothing_data();
    void burstOnClosedPortSendsNothing();
    void splitReplyGivesOneReading();
    void noiseNeverReplacesTheReading_data();
    void noiseNeverReplacesTheReading();
    void burstGoesOnWhileLoadingInProgress_data();
    void burstGoesOnWhileLoadingInProgress();
    void closeLinkHonoursExtensionFlag_data();
    void closeLinkHonoursExtensionFlag();
    void unpluggedMeterIsReportedAndClosed();

private:
    // A pty pair for the lane; the link finds it through its port name.
    PtyPair& AddPair(int lane);
    // Lanes without a pair resolve to a device that does not exist.
    PortResolver Resolver() const;
    // Opens the meter side of a pair already made by AddPair; pairs_.at throws if the lane has no
    // pair, and a failed open stops the whole run through qFatal.
    std::unique_ptr<MeterEnd> OpenMeterEnd(int lane);

    // Recreated for every test in init; each pair is made with a path inside it.
    std::unique_ptr<QTemporaryDir> dir_;
    // Keyed by lane; the resolver walks this map each time it is called, so pairs added after the
    // link was built are found as well.
    std::map<int, std::unique_ptr<PtyPair>> pairs_;
};

void MeterLinkTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void MeterLinkTest::cleanup()
{
    // The pairs are destroyed first, because they were made with paths inside dir_, and only then
    // is the directory removed.
    pairs_.clear();
    dir_.reset();
}

PtyPair& MeterLinkTest::AddPair(int lane)
{
    // The pair gets the name "lane<N>" inside the test's directory, e.g. lane 10 gives "lane10".
    auto pair = std::make_unique<PtyPair>(dir_->path(), QStringLiteral("lane%1").arg(lane));
    // No test can run without the pseudo-terminals, so a failed start aborts the process instead
    // of failing a single check.
    if (!pair->Start())
        qFatal("socat did not make the pseudo-terminals of lane %d", lane);
    // Assigning replaces any earlier pair of the same lane; the returned reference lives as long
    // as the map entry.
    return *(pairs_[lane] = std::move(pair));
}

PortResolver MeterLinkTest::Resolver() const
{
    // Captures this, so the resolver must not outlive the test object.
    return [this](const QString& portName) {
        for (const auto& [lane, pair] : pairs_) {
            // A port name equal to the lane's CommName is resolved to that pair's link side.
            if (CommName(lane) == portName)
                return pair->LinkSide();
        }
        // Any other port resolves to a "missing-" path in dir_ that nothing in the test creates,
        // so opening it fails; the plain port name keeps each lane's path distinct.
        return dir_->filePath(QStringLiteral("missing-") + PlainPortName(portName));
    };
}

std::unique_ptr<MeterEnd> MeterLinkTest::OpenMeterEnd(int lane)
{
    auto meter = std::make_unique<MeterEnd>();
    if (!meter->Open(pairs_.at(lane)->MeterSide()))
        qFatal("cannot open the meter side of lane %d", lane);
    return meter;
}

void MeterLinkTest::burstSendsFiftyPollsAndStops()
{
    AddPair(10);
    auto meter = OpenMeterEnd(10);
    MeterLink link(Resolver());
    // With false the extension lanes stay closed (see lane 18 in the next test); lane 10 is
    // expected to open.
    link.OpenPorts(false);
    QCOMPARE(link.PortState(10), LanePortState::Open);

    // Two bursts in a row show that a finished burst can be started again and that its counter is
    // back at zero.
    for (int burst = 1; burst <= 2; ++burst) {
        link.StartBurst(10);
        QVERIFY(link.PollTimer(10)->isActive());
        TickBurst(link, 10);
        QVERIFY(!link.PollTimer(10)->isActive());
        QCOMPARE(link.PollCounter(10), 0);
        // Each poll is 7 bytes on the wire, so with 50 polls per burst the meter holds 350 bytes
        // after the first burst and 700 after the second.
        QTRY_COMPARE_WITH_TIMEOUT(meter->received.size(), burst * MeterLink::BurstLength * 7, IoTimeoutMs);
    }
    // The bytes must be exactly the poll command repeated, with nothing between them.
    QCOMPARE(meter->received, PollCommand().repeated(2 * MeterLink::BurstLength));
}

void MeterLinkTest::burstOnClosedPortSendsNothing_data()
{
    QTest::addColumn<int>("lane");
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<LanePortState>("state");
    // Lane 18 has a working device, but OpenPorts(false) leaves it Closed.
    QTest::newRow("extension lane without the flag") << 18 << true << LanePortState::Closed;
    // Lane 3 has no pair, so the resolver gives a missing path and the open fails.
    QTest::newRow("device missing") << 3 << false << LanePortState::OpenFailed;
}

void MeterLinkTest::burstOnClosedPortSendsNothing()
{
    QFETCH(int, lane);
    QFETCH(bool, hasDevice);
    QFETCH(LanePortState, state);
    // Lane 7 is a working control lane, used below to show that traffic really flows.
    AddPair(7);
    auto workingMeter = OpenMeterEnd(7);
    std::unique_ptr<MeterEnd> meter;
    if (hasDevice) {
        AddPair(lane);
        meter = OpenMeterEnd(lane);
    }
    MeterLink link(Resolver());
    // The spy is attached before OpenPorts so the state changes made while opening are caught.
    QSignalSpy stateSpy(&link, &MeterLink::LanePortStateChanged);
    link.OpenPorts(false);
    QCOMPARE(link.PortState(lane), state);
    if (state == LanePortState::OpenFailed) {
        // The failure text must name the lane's port and carry the Chinese cannot-open message.
        QVERIFY(link.PortStateText(lane).contains(QStringLiteral("COM5")));
        QVERIFY(link.PortStateText(lane).contains(QStringLiteral("无法打开")));
        // Signals arrive for every lane during opening; the first one for this lane must carry, as
        // its second argument, the same text the link reports afterwards.
        const auto reported = std::find_if(stateSpy.cbegin(), stateSpy.cend(),
                                           [lane](const QList<QVariant>& args) { return args.at(0).toInt() == lane; });
        QVERIFY(reported != stateSpy.cend());
        QCOMPARE(reported->at(1).toString(), link.PortStateText(lane));
    }

    link.StartBurst(lane);
    TickBurst(link, lane);
    QVERIFY(!link.PollTimer(lane)->isActive());
    // On a port that is not open the burst still runs its count down to zero and stops its timer.
    QCOMPARE(link.PollCounter(lane), 0);

    // Lane 7 goes on polling; once its poll has arrived, the closed lane's would have too.
    link.Timer31Timer(link.PollTimer(7));
    QTRY_COMPARE_WITH_TIMEOUT(workingMeter->received, PollCommand(), IoTimeoutMs);
    // Only the Closed row has a meter end to check; the OpenFailed row has no device at all.
    if (meter)
        QVERIFY(meter->received.isEmpty());
}

void MeterLinkTest::splitReplyGivesOneReading()
{
    AddPair(7);
    QProcess simulator;
    // The simulator answers each poll with ":1234.5" cut into 3 pieces sent 100 ms apart, so the
    // link has to join the pieces before it parses a reply.
    simulator.start(qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/tools/tabulon-metersim"),
                    {pairs_.at(7)->MeterSide(), QStringLiteral("--reply"), QStringLiteral(":1234.5"),
                     QStringLiteral("--split"), QStringLiteral("3"), QStringLiteral("--gap-ms"), QStringLiteral("100"),
                     QStringLiteral("--verbose")});
    QVERIFY(simulator.waitForStarted(IoTimeoutMs));
    QByteArray simulatorLog;
    // Reads stderr piece by piece until "listening" appears, so the poll is not sent before the
    // simulator has opened the port.
    QTRY_VERIFY_WITH_TIMEOUT((simulatorLog += simulator.readAllStandardError()).contains("listening"), IoTimeoutMs);

    MeterLink link(Resolver());
    QSignalSpy readingSpy(&link, &MeterLink::LaneReadingChanged);
    link.OpenPorts(false);
    link.StartBurst(7);
    // A single tick sends one poll, and the simulator answers it once.
    link.Timer31Timer(link.PollTimer(7));

    QTRY_COMPARE_WITH_TIMEOUT(link.LaneReading(7), QStringLiteral("1234.5"), IoTimeoutMs);
    // The status code is the hex of the reply's first byte: ':' gives "3A", and '@' gives "40" in
    // the noise rows.
    QCOMPARE(link.LaneStatusCode(7), QStringLiteral("3A"));
    // Only one signal despite three pieces, so no partial reading is ever published.
    QCOMPARE(readingSpy.count(), 1);
    QCOMPARE(readingSpy.first(), (QList<QVariant>{7, QStringLiteral("1234.5"), QStringLiteral("3A")}));
    // A lane that never replied keeps NoReading.
    QCOMPARE(link.LaneReading(8), NoReading);

    // Killed and reaped so the process does not outlive the test.
    simulator.kill();
    simulator.waitForFinished();
}

void MeterLinkTest::noiseNeverReplacesTheReading_data()
{
    QTest::addColumn<QByteArray>("received"); // after the reply ":12.5"
    QTest::addColumn<int>("taken");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("statusCode");
    // The stray 'x' before ':' is skipped, and the rest counts as one reply that replaces the
    // reading.
    QTest::newRow("stray byte before a reply") << QByteArray("x:500.00\r\n") << 1 << 0 << "500.00" << "3A";
    // A '#' inside the value drops the whole line, so the reading stays "12.5".
    QTest::newRow("garbled reading") << QByteArray(":5#0.00\r\n") << 0 << 1 << "12.5" << "3A";
    // The length 19 keeps the NUL byte; three lines are dropped: the bad status '#', the empty
    // line and the line holding the NUL.
    QTest::newRow("garbled status, empty line, NUL inside")
        << QByteArray("#500.00\r\n\r\n<9\0" "9.5\r\n", 19) << 0 << 3 << "12.5" << "3A";
    // 300 bytes with no line end still end up as exactly one dropped line instead of waiting
    // forever for a terminator.
    QTest::newRow("garbage burst without a line end") << QByteArray(300, 'x') << 0 << 1 << "12.5" << "3A";
    // A bare '@' is a valid reply without a value: the reading becomes "Null" and the status "40".
    QTest::newRow("the meter says it has no reading") << QByteArray("@\r\n") << 1 << 0 << "Null" << "40";
}

void MeterLinkTest::noiseNeverReplacesTheReading()
{
    QFETCH(QByteArray, received);
    QFETCH(int, taken);
    QFETCH(int, dropped);
    QFETCH(QString, reading);
    QFETCH(QString, statusCode);
    AddPair(7);
    auto meter = OpenMeterEnd(7);
    MeterLink link(Resolver());
    link.OpenPorts(false);
    QSignalSpy droppedSpy(&link, &MeterLink::LineDropped);

    // A good reply first sets a known reading for the noise to be measured against.
    meter->Send(":12.5\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(link.LaneReading(7), QStringLiteral("12.5"), IoTimeoutMs);

    meter->Send(received);
    // Waits on the sum because either kind of line may be counted last; the two counters are then
    // checked one by one.
    QTRY_COMPARE_WITH_TIMEOUT(link.RepliesTaken(7) + link.DroppedLines(7), 1 + taken + dropped, IoTimeoutMs);
    QCOMPARE(link.RepliesTaken(7), 1 + taken);
    QCOMPARE(link.DroppedLines(7), dropped);
    QCOMPARE(link.LaneReading(7), reading);
    QCOMPARE(link.LaneStatusCode(7), statusCode);
    QCOMPARE(droppedSpy.count(), dropped);
    if (dropped > 0) {
        // The signal carries the lane first and, at index 2, the dropped count so far, e.g. 3
        // after the row with three bad lines.
        QCOMPARE(droppedSpy.last().at(0).toInt(), 7);
        QCOMPARE(droppedSpy.last().at(2).toInt(), dropped);
    }
}

void MeterLinkTest::burstGoesOnWhileLoadingInProgress_data()
{
    QTest::addColumn<QByteArray>("lastReply"); // during the burst; empty: the meter is silent
    QTest::addColumn<bool>("portClosed");      // the port is closed before the burst ends
    QTest::addColumn<bool>("goesOn");
    // '<' running and '=' held make a new burst start; ':' finished and '@' ready let it end.
    QTest::newRow("running") << QByteArray("<288.00") << false << true;
    QTest::newRow("held") << QByteArray("=288.00") << false << true;
    QTest::newRow("finished") << QByteArray(":400.00") << false << false;
    QTest::newRow("ready") << QByteArray("@0") << false << false;
    // With no reply during the burst, the '<' from before the burst does not keep polling going.
    QTest::newRow("meter silent during the burst") << QByteArray() << false << false;
    // Closing the port stops the follow-up burst even though the last reply says running.
    QTest::newRow("port closed") << QByteArray("<288.00") << true << false;
}

void MeterLinkTest::burstGoesOnWhileLoadingInProgress()
{
    QFETCH(QByteArray, lastReply);
    QFETCH(bool, portClosed);
    QFETCH(bool, goesOn);
    AddPair(7);
    auto meter = OpenMeterEnd(7);
    MeterLink link(Resolver());
    link.OpenPorts(false);
    link.PollTimer(7)->setInterval(std::numeric_limits<int>::max()); // the test drives the ticks

    // The lane's last reply before the burst shows a loading in progress.
    meter->Send("<100.00\r\n");
    // Waiting for the count makes sure the reply is processed before the burst starts.
    QTRY_COMPARE_WITH_TIMEOUT(link.RepliesTaken(7), 1, IoTimeoutMs);
    link.StartBurst(7);
    if (!lastReply.isEmpty()) {
        meter->Send(lastReply + "\r\n");
        // The reply in the burst is taken before any tick, so it is the lane's last reply when the
        // burst ends.
        QTRY_COMPARE_WITH_TIMEOUT(link.RepliesTaken(7), 2, IoTimeoutMs);
    }
    if (portClosed)
        link.ClosePort(7);

    TickBurst(link, 7);
    QCOMPARE(link.PollCounter(7), 0);
    // The counter is back at zero either way; an active timer means a new burst has already
    // started.
    QCOMPARE(link.PollTimer(7)->isActive(), goesOn);
    if (!goesOn)
        return;

    // The next burst sends another 50; the meter stays silent in it, so it ends there.
    TickBurst(link, 7);
    QVERIFY(!link.PollTimer(7)->isActive());
    // Two bursts of 50 polls at 7 bytes each: 700 bytes in all.
    QTRY_COMPARE_WITH_TIMEOUT(meter->received.size(), 2 * MeterLink::BurstLength * 7, IoTimeoutMs);
}

void MeterLinkTest::closeLinkHonoursExtensionFlag_data()
{
    QTest::addColumn<QString>("storedFlag");
    QTest::addColumn<bool>("extensionClosed");
    // A null QString stands for a flag that was never stored.
    QTest::newRow("flag absent") << QString() << false;
    QTest::newRow("flag 0") << "0" << false;
    QTest::newRow("flag 1") << "1" << true;
}

void MeterLinkTest::closeLinkHonoursExtensionFlag()
{
    QFETCH(QString, storedFlag);
    QFETCH(bool, extensionClosed);
    // Every lane gets a pair, so OpenPorts(true) can open the base and extension lanes alike.
    for (int lane = 1; lane <= LaneCount; ++lane)
        AddPair(lane);
    MeterLink link(Resolver());
    link.OpenPorts(true);
    for (int lane = 1; lane <= LaneCount; ++lane)
        QVERIFY2(link.Comm(lane)->isOpen(), qPrintable(link.PortStateText(lane)));

    // The stored text is turned into the flag; only "1" closes the extension lanes.
    link.CloseLink(ExtensionFlagFromText(storedFlag));

    for (int lane = 1; lane <= LaneCount; ++lane) {
        // Base lanes always close; lanes above BaseLaneCount stay Open unless the flag is 1.
        const bool shouldBeOpen = lane > BaseLaneCount && !extensionClosed;
        QCOMPARE(link.Comm(lane)->isOpen(), shouldBeOpen);
        QCOMPARE(link.PortState(lane), shouldBeOpen ? LanePortState::Open : LanePortState::Closed);
    }
}

void MeterLinkTest::unpluggedMeterIsReportedAndClosed()
{
    PtyPair& pair = AddPair(7);
    MeterLink link(Resolver());
    link.OpenPorts(false);
    QCOMPARE(link.PortState(7), LanePortState::Open);
    // The spy starts after opening, so only the loss is counted.
    QSignalSpy stateSpy(&link, &MeterLink::LanePortStateChanged);

    // Stopping the pair takes the pseudo-terminal away from under the open link.
    pair.Stop();

    // The link notices the loss without being polled: the state becomes Lost, the port is closed
    // and the text says the connection is interrupted.
    QTRY_COMPARE_WITH_TIMEOUT(link.PortState(7), LanePortState::Lost, IoTimeoutMs);
    QVERIFY(!link.Comm(7)->isOpen());
    QVERIFY(link.PortStateText(7).contains(QStringLiteral("连接中断")));
    // Exactly one state change, and it is for lane 7.
    QCOMPARE(stateSpy.count(), 1);
    QCOMPARE(stateSpy.first().at(0).toInt(), 7);

    // The lane stays usable: a burst on it now simply sends nothing.
    link.StartBurst(7);
    TickBurst(link, 7);
    // The timer stops after the burst just as on any port that is not open.
    QVERIFY(!link.PollTimer(7)->isActive());
}

// No display is needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(MeterLinkTest)
#include "tst_meter_link.moc"
