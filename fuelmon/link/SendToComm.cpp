/*
 * True only when the port is open and write accepted every byte.
 */
#include "fuelmon/link/SendToComm.h"

#include <QSerialPort>

namespace fuelmon {

bool SendToComm(QSerialPort& port, const QByteArray& bytes)
{
    if (!port.isOpen() || bytes.isEmpty())
        return false;
    return port.write(bytes) == bytes.size();
}

} // namespace fuelmon
