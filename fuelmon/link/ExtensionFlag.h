#pragma once

#include <QString>

namespace fuelmon {

// Where Option.ini keeps the extension flag (lanes 16 to 20).
inline const QString ExtensionSection = QStringLiteral("扩展");
inline const QString ExtensionKey = QStringLiteral("是否扩展");

// Reads the stored value of the extension flag: an integer, 0 false and any other
// integer true. An absent value (null text) or one that is not an integer is false.
bool ExtensionFlagFromText(const QString& storedValue);

} // namespace fuelmon
