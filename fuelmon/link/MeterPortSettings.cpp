#include "fuelmon/link/MeterPortSettings.h"

#include <QSerialPort>

namespace fuelmon {

void ApplyMeterSettings(QSerialPort& port)
{
    port.setBaudRate(MeterBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort opens the device raw: NUL bytes and bytes with parity errors are
    // delivered as they arrive, nothing is replaced or dropped.
}

void RaiseModemLines(QSerialPort& port)
{
    port.setDataTerminalReady(true);
    port.setRequestToSend(true);
    port.clearError();
}

} // namespace fuelmon
