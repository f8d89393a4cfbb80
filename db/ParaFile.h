#pragma once

#include "ConnectionSettings.h"

#include <QString>

// Para.wdv, the small parameters database beside the program: an SQLite file
// with the table Server_IP (IPName, DatabaseName, UserName, UserPassword,
// Backend). Only the first row counts. The database password is stored
// encrypted under a key derived from the parameters password, so a file
// opened with another parameters password cannot be read.
namespace ParaFile {

enum class Status { Ok, Missing, Unreadable };

struct ReadResult {
    Status status = Status::Unreadable;
    ConnectionSettings settings;
    QString detail;   // why the file could not be read (for logs and the connection tool)
};

// The parameters password: the environment variable TABULON_PARA_PASSWORD,
// or the system's fixed value when it is not set.
QString parametersPassword();

ReadResult read(const QString& path, const QString& paraPassword = parametersPassword());

// Writes (creating or replacing) the first row. Returns false with a reason.
bool write(const QString& path, const ConnectionSettings& settings, QString* error,
           const QString& paraPassword = parametersPassword());

} // namespace ParaFile
