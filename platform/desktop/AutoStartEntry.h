#pragma once

#include <QString>

// Starting the program when the user logs in: an XDG autostart entry
// DE_Voz.desktop in $XDG_CONFIG_HOME/autostart (~/.config/autostart by default).
namespace AutoStartEntry {

QString path();

// Writes the entry that starts the program at this full path. False with the
// reason when it cannot be written.
bool write(const QString& programPath, QString* error);
// Removes the entry; a failure is ignored.
void remove();
bool exists();

// The entry's Exec value for a program path: quoted as the desktop entry
// format asks, so blanks and special characters survive.
QString execValue(const QString& programPath);

} // namespace AutoStartEntry
