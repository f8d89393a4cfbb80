#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Password-based encryption of short secrets (libsodium: Argon2id key
// derivation and XSalsa20-Poly1305). A wrong password or damaged data fails
// authentication rather than giving garbage.
namespace SecretBox {

QByteArray newSalt();
// Derives the key for a password and salt; empty on failure.
QByteArray deriveKey(const QString& password, const QByteArray& salt);
// nonce + ciphertext
QByteArray seal(const QByteArray& key, const QByteArray& plain);
std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed);

} // namespace SecretBox
