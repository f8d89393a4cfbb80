#pragma once

#include <QString>

#include <functional>

namespace fuelmon {

inline constexpr int LaneCount = 20;     // lanes 1..20
inline constexpr int BaseLaneCount = 15; // lanes 16..20 are the extension

// Maps a lane's Windows port name ("COM3", "\\.\COM12") to the device to open.
using PortResolver = std::function<QString(const QString& portName)>;

// Serial port number of a lane: lane n uses port n + 2.
int PortNumber(int lane);

// The lane's port name (`CommName`): "COM3" ... "COM9" for lanes 1 to 7,
// "\\.\COM10" ... "\\.\COM22" for lanes 8 to 20.
QString CommName(int lane);

// The port name without the "\\.\" device prefix ("COM12"), for texts shown to people.
QString PlainPortName(const QString& portName);

// The port number in "COMn" or "\\.\COMn" (case-insensitive); 0 when the name is neither.
int PortNumberOfName(const QString& portName);

// Default mapping COMn -> /dev/ttyS(n-1); an empty text for a name that is not a COM port.
QString DefaultPortDevice(const QString& portName);

} // namespace fuelmon
