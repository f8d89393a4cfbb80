/*
 * Checks whether a trimmed text holds only ASCII letters, one character at a time.
 */
#include "fuelmon/console/LetterCode.h"

namespace fuelmon {

bool IsLetterCode(const QString& text)
{
    const QString code = text.trimmed();
    for (const QChar c : code) {
        // The explicit ranges keep out non-ASCII letters. An empty text passes because the loop
        // never runs.
        const bool letter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
        if (!letter)
            return false;
    }
    return true;
}

} // namespace fuelmon
