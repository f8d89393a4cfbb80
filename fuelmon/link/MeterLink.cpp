/*
 * Drives the lane meters over serial ports. Each lane has a port, a poll timer, a reply assembler
 * and the last reading and status code. StartBurst starts a lane's timer, and each tick sends the
 * poll command until BurstLength ticks have passed. Received bytes are assembled into lines and
 * parsed into replies, and a changed reading is signalled. A port error that means the device is
 * gone leads to a deferred close and the Lost state.
 */
#include "fuelmon/link/MeterLink.h"

#include "fuelmon/link/HexText.h"
#include "fuelmon/link/MeterPortSettings.h"
#include "fuelmon/link/SendToComm.h"

#include <QTimer>

namespace fuelmon {

MeterLink::MeterLink(PortResolver resolver, QObject* parent)
    : QObject(parent)
    , resolver_(std::move(resolver))
    , pollCommand_(HexTextToBytes(QString::fromLatin1(PollCommandHex)))
{
    // Every lane gets its port and timer, even without the extension, so Comm and PollTimer are
    // never null for lanes 1 to LaneCount.
    for (int n = 1; n <= LaneCount; ++n) {
        Lane& lane = LaneAt(n);

        lane.comm = new QSerialPort(this);
        lane.comm->setObjectName(QStringLiteral("Comm%1").arg(n));
        ApplyMeterSettings(*lane.comm);
        // Both handlers find their lane again from the captured sender, through LaneOfComm and
        // LaneOfTimer.
        connect(lane.comm, &QSerialPort::readyRead, this, [this, comm = lane.comm] {
            Comm1ReceiveData(comm, comm->readAll());
        });
        connect(lane.comm, &QSerialPort::errorOccurred, this,
                [this, n](QSerialPort::SerialPortError error) { CommError(n, error); });

        lane.pollTimer = new QTimer(this);
        // Lane 1 gets Timer31 and lane 20 gets Timer50.
        lane.pollTimer->setObjectName(QStringLiteral("Timer%1").arg(30 + n));
        lane.pollTimer->setInterval(PollIntervalMs);
        connect(lane.pollTimer, &QTimer::timeout, this, [this, timer = lane.pollTimer] { Timer31Timer(timer); });

        // The text is set directly, so no state signal is emitted while the link is being built.
        lane.stateText = LanePortStateText(LanePortState::Closed, CommName(n), QString());
    }
}

void MeterLink::OpenPorts(bool extension)
{
    const int last = extension ? LaneCount : BaseLaneCount;
    for (int n = 1; n <= last; ++n)
        OpenPort(n);
}

bool MeterLink::OpenPort(int n)
{
    if (!IsLane(n))
        return false;
    Lane& lane = LaneAt(n);
    // An already open port is kept as it is, and its device is not resolved again.
    if (lane.comm->isOpen())
        return true;

    // Without a resolver the device is empty, and the lane reports OpenFailed.
    lane.device = resolver_ ? resolver_(CommName(n)) : QString();
    if (lane.device.isEmpty()) {
        SetPortState(n, LanePortState::OpenFailed, QStringLiteral("没有对应的设备"));
        return false;
    }
    lane.comm->setPortName(lane.device);
    ApplyMeterSettings(*lane.comm);
    if (!lane.comm->open(QIODevice::ReadWrite)) {
        SetPortState(n, LanePortState::OpenFailed, lane.comm->errorString());
        // The failed open's error is cleared from the port before the next attempt.
        lane.comm->clearError();
        return false;
    }
    RaiseModemLines(*lane.comm);
    // Bytes left from an earlier session are discarded, so they never join the new data.
    lane.assembler.Clear();
    SetPortState(n, LanePortState::Open);
    return true;
}

void MeterLink::CloseLink(bool extension)
{
    for (int n = 1; n <= BaseLaneCount; ++n)
        ClosePort(n);
    if (extension) {
        for (int n = BaseLaneCount + 1; n <= LaneCount; ++n)
            ClosePort(n);
    }
}

void MeterLink::ClosePort(int n)
{
    if (!IsLane(n) || !LaneAt(n).comm->isOpen())
        return;
    Lane& lane = LaneAt(n);
    lane.comm->close();
    lane.assembler.Clear();
    SetPortState(n, LanePortState::Closed);
}

void MeterLink::StopPollTimers()
{
    for (Lane& lane : lanes_)
        lane.pollTimer->stop();
}

void MeterLink::ResetPollCounters()
{
    for (Lane& lane : lanes_)
        lane.pollCounter = 0;
}

QSerialPort* MeterLink::Comm(int n) const
{
    return IsLane(n) ? LaneAt(n).comm : nullptr;
}

QTimer* MeterLink::PollTimer(int n) const
{
    return IsLane(n) ? LaneAt(n).pollTimer : nullptr;
}

int MeterLink::PollCounter(int n) const
{
    return IsLane(n) ? LaneAt(n).pollCounter : 0;
}

QString MeterLink::LaneReading(int n) const
{
    return IsLane(n) ? LaneAt(n).reading : NoReading;
}

QString MeterLink::LaneStatusCode(int n) const
{
    return IsLane(n) ? LaneAt(n).statusCode : QString();
}

int MeterLink::RepliesTaken(int n) const
{
    return IsLane(n) ? LaneAt(n).repliesTaken : 0;
}

int MeterLink::DroppedLines(int n) const
{
    return IsLane(n) ? LaneAt(n).droppedLines : 0;
}

LanePortState MeterLink::PortState(int n) const
{
    return IsLane(n) ? LaneAt(n).state : LanePortState::Closed;
}

QString MeterLink::PortStateText(int n) const
{
    return IsLane(n) ? LaneAt(n).stateText : QString();
}

QString MeterLink::Device(int n) const
{
    return IsLane(n) ? LaneAt(n).device : QString();
}

void MeterLink::StartBurst(int n)
{
    // A running burst is neither restarted nor has its reply count reset.
    if (!IsLane(n) || LaneAt(n).pollTimer->isActive())
        return;
    LaneAt(n).burstReplies = 0;
    LaneAt(n).pollTimer->start();
}

void MeterLink::Timer31Timer(QObject* Sender)
{
    const int n = LaneOfTimer(Sender);
    if (n == 0)
        return;
    Lane& lane = LaneAt(n);
    ++lane.pollCounter;
    SendToComm(*lane.comm, pollCommand_); // dropped when the port is not open
    // At 288 ms per tick, 50 ticks make a burst of about 14.4 seconds. Starting the running timer
    // again begins the next burst.
    if (lane.pollCounter >= BurstLength) {
        lane.pollCounter = 0;
        // A loading still running is polled on, so that its final reading arrives; a
        // silent meter or a closed port ends the polling as usual.
        const bool loadingGoesOn =
            lane.comm->isOpen() && lane.burstReplies > 0 && IsLoadingInProgress(lane.statusCode);
        lane.burstReplies = 0;
        if (loadingGoesOn)
            lane.pollTimer->start();
        else
            lane.pollTimer->stop();
    }
}

int MeterLink::LaneOfTimer(const QObject* timer) const
{
    for (int n = 1; n <= LaneCount; ++n) {
        if (LaneAt(n).pollTimer == timer)
            return n;
    }
    return 0;
}

int MeterLink::LaneOfComm(const QObject* comm) const
{
    for (int n = 1; n <= LaneCount; ++n) {
        if (LaneAt(n).comm == comm)
            return n;
    }
    return 0;
}

void MeterLink::Comm1ReceiveData(QObject* Sender, const QByteArray& data)
{
    const int n = LaneOfComm(Sender);
    // 0 means the sender is not one of the lane ports.
    if (n == 0)
        return;
    int overlong = 0;
    const QList<QByteArray> lines = LaneAt(n).assembler.Add(data, &overlong);
    for (const QByteArray& line : lines)
        TakeReply(n, line);
    // Any number of overlong lines in one read count as a single dropped line with empty text.
    if (overlong > 0)
        DropLine(n, QByteArray());
}

void MeterLink::TakeReply(int n, const QByteArray& line)
{
    const std::optional<MeterReply> reply = ParseMeterReply(line);
    if (!reply) {
        DropLine(n, line);
        return;
    }
    Lane& lane = LaneAt(n);
    ++lane.repliesTaken;
    ++lane.burstReplies;
    // An unchanged reply still counts toward burstReplies, which keeps polling going, but emits no
    // signal.
    if (lane.reading == reply->reading && lane.statusCode == reply->statusCode)
        return;
    lane.reading = reply->reading;
    lane.statusCode = reply->statusCode;
    emit LaneReadingChanged(n, lane.reading, lane.statusCode);
}

void MeterLink::DropLine(int n, const QByteArray& line)
{
    Lane& lane = LaneAt(n);
    ++lane.droppedLines;
    emit LineDropped(n, line, lane.droppedLines);
}

void MeterLink::CommError(int n, QSerialPort::SerialPortError error)
{
    // A resource error on an open port means the device went away; so does a read error,
    // which is what a hung-up device gives (data announced, none to read). The port is
    // closed a moment later, once QSerialPort has finished its own notification.
    const bool deviceGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    // Other errors, and errors on a port that is already closed, leave the lane as it is.
    if (!deviceGone || !LaneAt(n).comm->isOpen())
        return;
    // The text is taken now, because LoseComm clears the port's error before using it.
    const QString detail = LaneAt(n).comm->errorString();
    QTimer::singleShot(0, this, [this, n, detail] { LoseComm(n, detail); });
}

void MeterLink::LoseComm(int n, const QString& detail)
{
    Lane& lane = LaneAt(n);
    // The port may have been closed between the error and this deferred call.
    if (!lane.comm->isOpen())
        return;
    lane.comm->close();
    lane.comm->clearError();
    lane.assembler.Clear();
    SetPortState(n, LanePortState::Lost, detail);
}

void MeterLink::SetPortState(int n, LanePortState state, const QString& detail)
{
    Lane& lane = LaneAt(n);
    const QString text = LanePortStateText(state, CommName(n), lane.device, detail);
    lane.state = state;
    // The state is stored even when its text is unchanged, but the signal follows only a change of
    // text.
    if (text == lane.stateText)
        return;
    lane.stateText = text;
    emit LanePortStateChanged(n, text);
}

} // namespace fuelmon
