#pragma once

#include "ConnectionSettings.h"

#include <QString>
#include <QStringList>

// Opens the program's one database connection from the stored location, in
// the system's order: first a login with the stored user and password, then
// the engine's own integrated authentication (a trusted connection on SQL
// Server, peer/ident on PostgreSQL). SQLite has only the file.
namespace DbConnector {

struct Result {
    bool ok = false;
    int attempt = 0;        // 1 = login with user and password, 2 = integrated
    QStringList errors;     // the engine's text for each failed attempt
    // Set when the location itself cannot serve the program (a value that
    // cannot be written into the connection string, a database that cannot
    // hold Chinese text): what to tell the user instead of a failed login.
    QString unusable;
};

// What open() checks besides the login.
enum class Checks {
    All,          // the database must be fit for the program (SQL Server: a Chinese collation)
    LoginOnly,    // only the login (the restore program, which replaces the database)
};

// The system's connection texts for SQL Server (OLE DB form), kept as the
// record of what each attempt asks for; the driver gets the same keys through
// FreeTdsConnectionString.
QString sqlServerLoginText(const ConnectionSettings& s);
QString sqlServerIntegratedText(const ConnectionSettings& s);

// The SQLite database file: DatabaseName relative to the program's directory unless absolute.
QString sqliteFile(const ConnectionSettings& s, const QString& appDir);

// The database file the settings name when it does not exist (SQLite), else
// an empty text: servers keep their databases themselves.
QString missingDatabaseFile(const ConnectionSettings& s, const QString& appDir);
// The database as a message names it: the file for SQLite, else the database on its server.
QString databaseText(const ConnectionSettings& s, const QString& appDir);

Result open(const ConnectionSettings& s, const QString& appDir, const QString& connectionName = QStringLiteral("DE_Voz"),
            Checks checks = Checks::All);
void close(const QString& connectionName = QStringLiteral("DE_Voz"));

} // namespace DbConnector
