/*
 * Resolves a lane's port name to a device path from the option ini file, and falls back to the
 * default device when no mapping is set.
 */
#include "fuelmon/console/PortMapping.h"

#include "platform/IniFile.h"

namespace fuelmon {

QString PortDeviceFromIni(const IniFile& ini, const QString& portName)
{
    const int number = PortNumberOfName(portName);
    // When the port number is 0, the name could not be read as a port, and an empty text comes
    // back without reading the file.
    if (number == 0)
        return QString();
    const QString device = ini.readString(PortSection, QStringLiteral("COM%1").arg(number)).trimmed();
    return device.isEmpty() ? DefaultPortDevice(portName) : device;
}

PortResolver OptionIniPortResolver(const QString& iniPath)
{
    return [iniPath](const QString& portName) {
        // Only the path is captured; the file is opened anew on each call.
        const IniFile ini(iniPath);
        return PortDeviceFromIni(ini, portName);
    };
}

} // namespace fuelmon
