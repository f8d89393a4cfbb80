#pragma once

#include <QByteArray>

class QSerialPort;

namespace fuelmon {

// Queues the bytes for sending on the port and returns at once. False, and nothing
// sent, when the port is not open or there are no bytes.
bool SendToComm(QSerialPort& port, const QByteArray& bytes);

} // namespace fuelmon
