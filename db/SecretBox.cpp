/*
 * Wraps libsodium: a random salt, a key derived from a password with Argon2id at the interactive
 * limits, and authenticated secret-box encryption. seal writes, and open reads, one layout: the
 * nonce, then the MAC, then the ciphertext. deriveKey and seal give an empty array, and open gives
 * nullopt, when libsodium failed to start or a size is wrong.
 */
#include "SecretBox.h"

#include <sodium.h>

namespace SecretBox {

namespace {
bool ready()
{
    // As a function-local static, sodium_init runs once on first use, and a negative result marks
    // libsodium unusable for every later call.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QByteArray newSalt()
{
    QByteArray salt(crypto_pwhash_SALTBYTES, Qt::Uninitialized);
    if (ready())
        randombytes_buf(salt.data(), size_t(salt.size()));
    return salt;
}

QByteArray deriveKey(const QString& password, const QByteArray& salt)
{
    // A derivation that fails, for example when the memory limit cannot be allocated, gives an
    // empty key.
    if (!ready() || salt.size() != crypto_pwhash_SALTBYTES)
        return {};
    const QByteArray pw = password.toUtf8();
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.data()), size_t(key.size()), pw.constData(),
                      size_t(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return key;
}

QByteArray seal(const QByteArray& key, const QByteArray& plain)
{
    if (!ready() || key.size() != crypto_secretbox_KEYBYTES)
        return {};
    // A fresh random nonce fills the first bytes, and crypto_secretbox_easy writes the MAC and the
    // ciphertext after it. A 10-byte plain gives 24 + 16 + 10 = 50 bytes.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed)
{
    if (!ready() || key.size() != crypto_secretbox_KEYBYTES
        || sealed.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // cipherLen covers the MAC and the ciphertext. A wrong key or any changed byte fails the MAC
    // check and gives nullopt.
    const int cipherLen = sealed.size() - int(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherLen - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, size_t(cipherLen), nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return std::nullopt;
    return plain;
}

} // namespace SecretBox
