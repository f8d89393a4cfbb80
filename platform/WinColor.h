#pragma once

#include <QColor>

// Windows colour values as stored in the settings files: red in bits 0-7,
// green in bits 8-15, blue in bits 16-23. Values with the top byte 0xFF (or
// 0x80) name system colours; they map to the nearest palette colour.
namespace WinColor {
QColor toQColor(int winColor);
int fromQColor(const QColor& c);
}
