#include "fuelmon/link/PortNames.h"

#include <QRegularExpression>

namespace fuelmon {

namespace {

const QString DevicePrefix = QStringLiteral("\\\\.\\");

} // namespace

int PortNumber(int lane)
{
    return lane + 2;
}

QString CommName(int lane)
{
    const int number = PortNumber(lane);
    const QString plain = QStringLiteral("COM%1").arg(number);
    return number < 10 ? plain : DevicePrefix + plain;
}

QString PlainPortName(const QString& portName)
{
    return portName.startsWith(DevicePrefix) ? portName.mid(DevicePrefix.size()) : portName;
}

int PortNumberOfName(const QString& portName)
{
    // Accepts 1 to 3 digits without a leading zero after an optional prefix, so "com12" gives 12
    // and "COM0" or "COM1000" give 0.
    static const QRegularExpression pattern(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([1-9][0-9]{0,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(portName.trimmed());
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString DefaultPortDevice(const QString& portName)
{
    const int number = PortNumberOfName(portName);
    // COM3 maps to /dev/ttyS2.
    return number > 0 ? QStringLiteral("/dev/ttyS%1").arg(number - 1) : QString();
}

} // namespace fuelmon
