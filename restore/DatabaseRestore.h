#pragma once

#include "db/ConnectionSettings.h"

#include <QString>

// Replaces the open database's contents with a backup of it. A file that is
// not a backup of this system's database is refused before anything changes.
namespace DatabaseRestore {

// Returns an empty text on success, else what failed.
//  - SQL Server: the server restores the file ("use master  restore  database ...").
//  - SQLite: the backup file must be an SQLite database holding the system's
//    tables; it is copied into the open database with SQLite's online backup,
//    which replaces the contents in one step.
//  - PostgreSQL: the file must be a pg_dump archive listing the system's tables;
//    pg_restore replaces the tables inside one transaction.
QString restore(const ConnectionSettings& s, const QString& connectionName, const QString& backupFile);

// The statement SQL Server runs.
QString sqlServerStatement(const QString& database, const QString& file);

} // namespace DatabaseRestore
