#pragma once

#include "admin/backup/ScheduledBackup.h"

#include <QString>

// The scheduled backup offered to the desktop: a systemd user timer
// "tabulon-backup" that runs `tabulon-cli backup --scheduled` at the set time,
// with the user and password it logs in with in a file only the user can read
// (backup.env in the user's settings directory).
namespace BackupSchedule {

QString timerName();          // "tabulon-backup"
QString credentialsFile();
bool hasCredentials();
// Writes TABULON_USER and TABULON_PASSWORD, mode 0600.
bool writeCredentials(const QString& user, const QString& password, QString* error);

// The command line beside the program in appDir.
QString commandLine(const QString& appDir);

// Installs the timer for the settings, or removes it when they are off.
bool apply(const ScheduledBackup::Settings& settings, const QString& appDir, QString* error);

} // namespace BackupSchedule
