#pragma once

#include "LineNoise.h"
#include "ReplySequence.h"
#include "SimOptions.h"
#include "SimulatedLoading.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QSerialPort>
#include <QTimer>

// A lane meter on a serial device: every poll command that arrives is answered with the
// next reply of the script (or the state of a running loading), with line noise where
// asked for, sent whole or in pieces with a pause between them.
class MeterSimulator : public QObject
{
    Q_OBJECT

public:
    explicit MeterSimulator(SimOptions options, QObject* parent = nullptr);

    // Opens the device; false with `error` set when it cannot.
    bool Open(QString& error);

signals:
    // The device went away (a resource error, or a hang-up seen as a read error);
    // the program should end.
    void Failed(const QString& error);

private:
    void ReceiveData();
    void Answer();
    void SendNextPiece();
    void Report(const QString& text) const;

    SimOptions options_;
    ReplySequence replies_;
    SimulatedLoading loading_;
    QElapsedTimer sinceFirstPoll_;
    LineNoise noise_;
    qint64 answered_ = 0;
    QSerialPort port_;
    QByteArray received_;
    QQueue<QByteArray> pieces_; // pieces still to send; a null entry marks a reply's end
    QTimer gapTimer_;
};
