#pragma once

#include <QString>

// What the user table's password column stores for a password a user typed.
// Every writer of that column (the record editor, the login's upgrade, a
// changed password) goes through here, so the way passwords are stored is
// decided in one place: db/PasswordPolicy.h.
namespace StoredPassword {

// The value to store for the typed password (taken as typed, not trimmed),
// for the database on this connection and the program's Option.ini (empty:
// the database decides). Throws DbError.
QString digestFor(const QString& connection, const QString& optionIni, const QString& typed);

} // namespace StoredPassword
