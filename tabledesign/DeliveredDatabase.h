#pragma once

#include "db/SqlDialect.h"

#include <QString>

// The database the system is delivered with: the menu tables, the operation
// log, users and their menu groups with the login view VIEW11, the summary
// settings, the company details, the fuel-loading tables and one sample
// business table, each in its two-table form, with the first rows.
namespace DeliveredDatabase {

// True when the database already holds the system's tables.
bool exists(const QString& connection, const SqlDialect& dialect);

// Creates everything in one go; throws DbError. Call only when exists() is false.
void create(const QString& connection, const SqlDialect& dialect);

// Creates the delivered database when it is missing; returns an empty text on success.
QString ensure(const QString& connection, const SqlDialect& dialect);

// Puts the delivered user admin (empty password, every right) and its menu
// groups back where they are missing, exactly as a new database has them, so
// that someone can log in (throws DbError).
void restoreAdmin(const QString& connection, const SqlDialect& dialect);

} // namespace DeliveredDatabase
