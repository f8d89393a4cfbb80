/*
 * Converts between Windows colour integers and QColor. Plain values are unpacked byte by byte,
 * while values marked as system colours are looked up in the application's palette. fromQColor
 * drops alpha and writes a zero top byte, so its result never reads back as a system colour.
 */
#include "WinColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace WinColor {

QColor toQColor(int winColor)
{
    const quint32 v = static_cast<quint32>(winColor);
    const quint32 top = v >> 24;
    if (top == 0xFF || top == 0x80) {
        // System colours: the few that settings files carry in practice.
        const QPalette pal = QGuiApplication::palette();
        switch (v & 0xFF) {
        case 5: return pal.color(QPalette::Base);            // window background
        case 8: return pal.color(QPalette::Text);            // window text
        case 15: return pal.color(QPalette::Button);         // button face
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        default: return pal.color(QPalette::Window);
        }
    }
    // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int fromQColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace WinColor
