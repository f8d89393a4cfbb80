#pragma once

#include <QString>

namespace fuelmon {

// True when the text, trimmed of blanks at both ends, holds only the Latin letters
// A to Z and a to z; an empty trimmed text counts as true. Such a text is a short
// code to look up; anything else (a Chinese name, digits) is taken as final.
bool IsLetterCode(const QString& text);

} // namespace fuelmon
