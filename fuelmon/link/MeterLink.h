#pragma once

#include "fuelmon/link/LanePortState.h"
#include "fuelmon/link/MeterReply.h"
#include "fuelmon/link/PortNames.h"
#include "fuelmon/link/ReplyAssembler.h"

#include <QObject>
#include <QSerialPort>

#include <array>

class QTimer;

namespace fuelmon {

// The serial side of the lane console: per lane a meter port (`Comm1` ... `Comm20`), a
// poll timer (`Timer31` ... `Timer50`) with its poll counter, and the lane reading and
// lane status code taken from the meter's replies. Everything runs on the thread that
// owns the link (the user-interface thread); ports deliver their data through signals.
//
// Lanes are numbered 1 to 20; calls with another number do nothing.
class MeterLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int BurstLength = 50;     // poll commands per burst
    static constexpr int PollIntervalMs = 288; // one poll command every 288 ms

    explicit MeterLink(PortResolver resolver = DefaultPortDevice, QObject* parent = nullptr);

    // Opens the ports of lanes 1 to 15, and of lanes 16 to 20 when the extension flag
    // is set. A port that cannot be opened is reported on its lane; the others go on.
    void OpenPorts(bool extension);

    // Opens one lane's port (again); false when it could not be opened.
    bool OpenPort(int lane);

    // The close step: closes the ports of lanes 1 to 15, in lane order, and those of
    // lanes 16 to 20 only when the extension flag is set.
    void CloseLink(bool extension);

    // Closes one lane's port; no effect when it is not open.
    void ClosePort(int lane);

    // Stops every poll timer (the close sequence does this before CloseLink).
    void StopPollTimers();

    // Sets every poll counter to 0 (the console does this when it opens).
    void ResetPollCounters();

    QSerialPort* Comm(int lane) const;
    QTimer* PollTimer(int lane) const;
    int PollCounter(int lane) const;

    // "Null" while the lane has no reading, else kilograms as a decimal number text.
    QString LaneReading(int lane) const;
    // The status code of the lane's last reply ("3A" for a reply beginning with ':'),
    // empty before the first reply.
    QString LaneStatusCode(int lane) const;

    // Replies taken in, and received lines dropped because they were no reply, since the
    // link was made.
    int RepliesTaken(int lane) const;
    int DroppedLines(int lane) const;

    LanePortState PortState(int lane) const;
    QString PortStateText(int lane) const;
    // The device the lane's port name resolved to when it was last opened.
    QString Device(int lane) const;

public slots:
    // Starts a burst of 50 poll commands on the lane (the lane panel's start control).
    // No effect while the lane's burst is still running.
    void StartBurst(int lane);

    // One tick of a lane's poll timer; `Sender` is the timer (see PollTimer). At the end
    // of a burst the next one starts at once while the lane's loading is in progress: the
    // port is open, the meter replied during the burst and its last reply says so.
    void Timer31Timer(QObject* Sender);

signals:
    void LaneReadingChanged(int lane, const QString& reading, const QString& statusCode);
    void LanePortStateChanged(int lane, const QString& text);
    // A received line that is no reply (or an unfinished one too long to be one) was
    // dropped; the lane keeps its reading and status. `dropped` counts them on the lane.
    void LineDropped(int lane, const QByteArray& line, int dropped);

private:
    struct Lane
    {
        QSerialPort* comm = nullptr;
        QTimer* pollTimer = nullptr;
        int pollCounter = 0;
        QString reading = NoReading;
        QString statusCode;
        int repliesTaken = 0;
        int burstReplies = 0; // replies taken since the current burst started
        int droppedLines = 0;
        ReplyAssembler assembler;
        LanePortState state = LanePortState::Closed;
        QString stateText;
        QString device;
    };

    static bool IsLane(int lane) { return lane >= 1 && lane <= LaneCount; }
    Lane& LaneAt(int lane) { return lanes_[lane - 1]; }
    const Lane& LaneAt(int lane) const { return lanes_[lane - 1]; }
    int LaneOfTimer(const QObject* timer) const;
    int LaneOfComm(const QObject* comm) const;

    void Comm1ReceiveData(QObject* Sender, const QByteArray& data);
    void TakeReply(int lane, const QByteArray& line);
    void DropLine(int lane, const QByteArray& line);
    void CommError(int lane, QSerialPort::SerialPortError error);
    void LoseComm(int lane, const QString& detail);
    void SetPortState(int lane, LanePortState state, const QString& detail = QString());

    PortResolver resolver_;
    QByteArray pollCommand_;
    std::array<Lane, LaneCount> lanes_;
};

} // namespace fuelmon
