#pragma once

#include <QString>

namespace fuelmon {

// Where a lane's port stands, for the lane panel.
enum class LanePortState
{
    Closed,     // not opened (yet), or closed by the close step
    Open,       // open and polled on request
    OpenFailed, // the device could not be opened
    Lost,       // the device went away while open (unplugged); the port was closed
};

// The text the lane panel shows for a state; `detail` is the device's own error text.
QString LanePortStateText(LanePortState state, const QString& portName, const QString& device,
                          const QString& detail = QString());

} // namespace fuelmon
