#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>

// The meter's side of a pseudo-terminal pair, played by the test: collects what the
// link sends and writes replies back.
class MeterEnd
{
public:
    MeterEnd();

    bool Open(const QString& device);
    void Send(const QByteArray& bytes);

    QByteArray received;

private:
    QSerialPort port_;
};
