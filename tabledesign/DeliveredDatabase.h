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

// The keys of the stored loadings (Bd_6付油记录键, column 键 unique): the key
// the lane console gave a loading when it took it, written in the same
// transaction as the loading's row of 付油记录, so that a loading sent again
// after its answer was lost is recognised and not stored twice.
QString loadingKeysTable();   // "6付油记录键"
// Creates Bsys_/Bd_6付油记录键 in a database of an earlier version that lacks
// them, in one transaction; throws DbError.
void ensureLoadingKeys(const QString& connection, const SqlDialect& dialect);

} // namespace DeliveredDatabase
