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
};

// The system's connection texts for SQL Server (OLE DB form), kept as the
// record of what each attempt asks for.
QString sqlServerLoginText(const ConnectionSettings& s);
QString sqlServerIntegratedText(const ConnectionSettings& s);
// The same keys in the form the FreeTDS ODBC driver takes, built from the
// settings themselves so that a value holding ';', '{' or '}' stays one value.
QString odbcConnectionString(const ConnectionSettings& s, bool integrated);

// The SQLite database file: DatabaseName relative to the program's directory unless absolute.
QString sqliteFile(const ConnectionSettings& s, const QString& appDir);

// The database file the settings name when it does not exist (SQLite), else
// an empty text: servers keep their databases themselves.
QString missingDatabaseFile(const ConnectionSettings& s, const QString& appDir);
// The database as a message names it: the file for SQLite, else the database on its server.
QString databaseText(const ConnectionSettings& s, const QString& appDir);

Result open(const ConnectionSettings& s, const QString& appDir, const QString& connectionName = QStringLiteral("DE_Voz"));
void close(const QString& connectionName = QStringLiteral("DE_Voz"));

} // namespace DbConnector
