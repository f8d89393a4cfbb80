#pragma once

class QSerialPort;

namespace fuelmon {

inline constexpr int MeterBaudRate = 19200;

// The fixed line settings of every meter port: 19200 baud, 8 data bits, no parity,
// 1 stop bit, no flow control. Call before opening.
void ApplyMeterSettings(QSerialPort& port);

// Switches DTR and RTS on; call right after opening. Devices without modem lines
// (pseudo-terminals) refuse this, which does not matter to the meter.
void RaiseModemLines(QSerialPort& port);

} // namespace fuelmon
