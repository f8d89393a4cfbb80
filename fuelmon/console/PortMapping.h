#pragma once

#include "fuelmon/link/PortNames.h"

#include <QString>

class IniFile;

namespace fuelmon {

// Where Option.ini maps the lanes' port names to devices:
//   [串口]
//   COM9=/dev/ttyUSB0
// Keys are the plain port names "COM3" ... "COM22" (the "\\.\" form of ports from 10
// upward maps through the same key). A port without a key, or with an empty value,
// uses the default device COMn -> /dev/ttyS(n-1).
inline const QString PortSection = QStringLiteral("串口");

// The device for a port name as the file says.
QString PortDeviceFromIni(const IniFile& ini, const QString& portName);

// A resolver that reads the file each time a port is opened, so a changed mapping
// takes effect at the next opening.
PortResolver OptionIniPortResolver(const QString& iniPath);

} // namespace fuelmon
