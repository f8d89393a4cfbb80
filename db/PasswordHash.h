#pragma once

#include <QString>
#include <optional>

// How a user's password is kept in the column 用户密码 of the user table:
//  - Md5: the system's digest, MD5 over the GBK bytes of the password as 32
//    lowercase hexadecimal characters; older clients compare it in SQL.
//  - Argon2id: a salted slow hash (libsodium's crypto_pwhash, Argon2id with
//    its interactive limits) over the UTF-8 bytes of the password, written as
//    "$A1$" followed by the 16 salt bytes and the 16 hash bytes in base64
//    without padding: 47 characters, within the column's 50.
// Both forms are recognised on reading wherever a database holds them.
namespace PasswordHash {

enum class Form { Md5, Argon2id };

// The value to store for a password, with a fresh salt each time for
// Argon2id; empty when the hash could not be made (no memory for it).
QString make(const QString& password, Form form);

// Whether the typed password matches the stored value (either form; an MD5
// digest in any letter case). A value in neither form matches nothing.
bool matches(const QString& password, const QString& stored);

// The form of a stored value; nothing for a value in neither form.
std::optional<Form> formOf(const QString& stored);

} // namespace PasswordHash
