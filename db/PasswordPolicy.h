#pragma once

#include "PasswordHash.h"

#include <QString>
#include <optional>

// In which form a database stores the passwords written now (new users,
// changed passwords, and each user's upgrade at the next successful login).
//
// 系统参数 keeps the setting in Option.ini, section "Password", key
// "KeepMD5": 1 keeps the MD5 digest, so that older clients can still log in
// to an existing database; 0 stores the salted slow form. Where the key is not
// set the database decides: one that already holds a password in the slow
// form (every database this program creates does) goes on with it, one that
// holds only MD5 digests (created by an older client) keeps them.
namespace PasswordPolicy {

extern const QString kSection;   // "Password"
extern const QString kKey;       // "KeepMD5"

// The setting of Option.ini, when it is set.
std::optional<bool> keepMd5Setting(const QString& optionIni);

// Whether any password of the user table is stored in the slow form. Throws DbError.
bool databaseUsesSlowForm(const QString& connection);

// Whether MD5 is kept: the setting, or else what the database holds. Throws DbError.
bool keepsMd5(const QString& connection, const QString& optionIni);

PasswordHash::Form formFor(const QString& connection, const QString& optionIni);

// The value to store for a typed password. Throws DbError.
QString storedValue(const QString& connection, const QString& optionIni, const QString& password);

} // namespace PasswordPolicy
