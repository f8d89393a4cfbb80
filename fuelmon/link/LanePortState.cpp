/*
 * Builds the lane panel's port text from the state, the plain port name, the resolved device and
 * the error detail.
 */
#include "fuelmon/link/LanePortState.h"

#include "fuelmon/link/PortNames.h"

namespace fuelmon {

QString LanePortStateText(LanePortState state, const QString& portName, const QString& device,
                          const QString& detail)
{
    const QString port = PlainPortName(portName);
    // Only the two failure texts include the device part; an empty device shows a fixed note in
    // its place.
    const QString where = device.isEmpty() ? QStringLiteral("（未配置设备）") : QStringLiteral("（%1）").arg(device);
    switch (state) {
    case LanePortState::Closed:
        return QStringLiteral("串口 %1 未打开").arg(port);
    case LanePortState::Open:
        return QStringLiteral("串口 %1 已打开").arg(port);
    case LanePortState::OpenFailed:
        return QStringLiteral("串口 %1%2 无法打开：%3").arg(port, where, detail);
    case LanePortState::Lost:
        return QStringLiteral("串口 %1%2 连接中断：%3").arg(port, where, detail);
    }
    // This is reached only by a value outside the four states.
    return QString();
}

} // namespace fuelmon
