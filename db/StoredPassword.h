#pragma once

#include <QString>

// What the user table's password column stores for a password a user typed.
// Every writer of that column (the record editor, the delivered admin user)
// goes through here, so the way passwords are stored is decided in one place.
namespace StoredPassword {

// The digest to store for the typed password (taken as typed, not trimmed),
// for the database on this connection.
QString digestFor(const QString& connection, const QString& typed);

} // namespace StoredPassword
