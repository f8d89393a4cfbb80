/*
 * Opens a serial device read-write, appends every readyRead chunk to received, and writes bytes,
 * waiting up to five seconds.
 */
#include "MeterEnd.h"

MeterEnd::MeterEnd()
{
    QObject::connect(&port_, &QSerialPort::readyRead, [this] { received += port_.readAll(); });
}

bool MeterEnd::Open(const QString& device)
{
    port_.setPortName(device);
    return port_.open(QIODevice::ReadWrite);
}

void MeterEnd::Send(const QByteArray& bytes)
{
    port_.write(bytes);
    port_.waitForBytesWritten(5000);
}
