/*
 * Turns the stored extension flag text into a bool.
 */
#include "fuelmon/link/ExtensionFlag.h"

namespace fuelmon {

bool ExtensionFlagFromText(const QString& storedValue)
{
    bool isInteger = false;
    // Surrounding spaces are ignored: " 2 " gives 2, which is true.
    const int value = storedValue.trimmed().toInt(&isInteger);
    return isInteger && value != 0;
}

} // namespace fuelmon
