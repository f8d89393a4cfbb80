/*
 * Simulates a meter on a serial port. Bytes read from the port collect in a buffer, and each
 * complete poll command found there triggers one reply: the next scripted reply, or, when a
 * loading amount is set, the loading's state at the time since the first poll. The reply passes
 * through line noise, gets CR LF, is split into pieces and queued behind a null marker. A
 * single-shot timer spaces the pieces of one reply by the gap, while queued replies follow each
 * other directly.
 */
#include "MeterSimulator.h"

#include "fuelmon/link/HexText.h"
#include "fuelmon/link/MeterPortSettings.h"

#include <QTextStream>

MeterSimulator::MeterSimulator(SimOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , replies_(options_.replies)
    , loading_(options_.loadingKg, options_.rateKgPerS)
    , noise_(options_)
{
    gapTimer_.setSingleShot(true);
    gapTimer_.setInterval(options_.gapMs);
    connect(&gapTimer_, &QTimer::timeout, this, &MeterSimulator::SendNextPiece);
    connect(&port_, &QSerialPort::readyRead, this, &MeterSimulator::ReceiveData);
    connect(&port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
            emit Failed(QStringLiteral("device lost: ") + port_.errorString());
    });
}

bool MeterSimulator::Open(QString& error)
{
    port_.setPortName(options_.device);
    fuelmon::ApplyMeterSettings(port_);
    if (!port_.open(QIODevice::ReadWrite)) {
        error = port_.errorString();
        return false;
    }
    fuelmon::RaiseModemLines(port_);
    Report(QStringLiteral("listening on %1").arg(options_.device));
    return true;
}

void MeterSimulator::ReceiveData()
{
    static const QByteArray poll = fuelmon::PollCommand();
    received_.append(port_.readAll());
    qsizetype at;
    // Several polls arriving in one read each get their own answer, in order.
    while ((at = received_.indexOf(poll)) >= 0) {
        received_.remove(0, at + poll.size());
        Answer();
    }
    // Keep only what could still become the start of a poll command.
    if (received_.size() >= poll.size())
        received_ = received_.right(poll.size() - 1);
}

void MeterSimulator::Answer()
{
    QByteArray reply;
    if (options_.loadingKg > 0) {
        // The first poll starts the clock and is answered at elapsed zero.
        qint64 elapsedNs = 0; // the loading starts with the first poll
        if (sinceFirstPoll_.isValid())
            elapsedNs = sinceFirstPoll_.nsecsElapsed();
        else
            sinceFirstPoll_.start();
        reply = loading_.ReplyAt(elapsedNs);
    } else {
        reply = replies_.Next();
    }
    // answered_ is pre-incremented, so the first reply is number 1, as LineNoise counts.
    reply = noise_.Apply(reply, ++answered_) + "\r\n";
    Report(QStringLiteral("poll -> %1").arg(QString::fromLatin1(reply.toHex(' '))));
    // Checked before enqueuing: if a reply is still going out, the new pieces wait for that timer
    // or loop instead of starting a second sender.
    const bool idle = pieces_.isEmpty() && !gapTimer_.isActive();
    const QList<QByteArray> parts = SplitIntoPieces(reply, options_.split);
    for (const QByteArray& part : parts)
        pieces_.enqueue(part);
    pieces_.enqueue(QByteArray());
    if (idle)
        SendNextPiece();
}

void MeterSimulator::SendNextPiece()
{
    while (!pieces_.isEmpty()) {
        const QByteArray piece = pieces_.dequeue();
        if (piece.isNull())
            continue; // the next reply follows without a pause
        port_.write(piece);
        // The pause falls only between pieces of the same reply; the flush lets a piece leave
        // before the timer starts.
        const bool moreOfThisReply = !pieces_.isEmpty() && !pieces_.head().isNull();
        if (moreOfThisReply && options_.gapMs > 0) {
            port_.flush();
            gapTimer_.start();
            return;
        }
    }
}

void MeterSimulator::Report(const QString& text) const
{
    if (options_.verbose)
        QTextStream(stderr) << "tabulon-metersim: " << text << Qt::endl;
}
