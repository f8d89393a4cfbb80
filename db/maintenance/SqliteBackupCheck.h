#pragma once

#include "SqliteFile.h"

#include <QMap>
#include <QString>

// Whether an SQLite database is a sound copy of the system's database, read
// to its last page: the engine's full integrity check (tables, indexes and
// their agreement), the system's tables and the login view read row by row,
// every table's rows counted and every view compiled. Throws DbError with
// what is wrong; the caller says whose database it is.
namespace SqliteBackupCheck {

// schema: "main", or the name under which the database is attached.
void check(const SqliteFile& db, const QString& schema = QStringLiteral("main"));

// The number of rows of every table of the schema, by name.
QMap<QString, qint64> rowCounts(const SqliteFile& db, const QString& schema = QStringLiteral("main"));

} // namespace SqliteBackupCheck
