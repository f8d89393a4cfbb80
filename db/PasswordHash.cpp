/*
 * Makes and checks stored password values in two forms, told apart by their shape alone. Exactly
 * 32 hex characters are an MD5 digest; "$A1$" followed by base64 of exactly 32 bytes is a 16-byte
 * salt followed by a 16-byte Argon2id hash. make builds the form it is asked for, while matches
 * and formOf detect the form from the stored text, so one table may hold both. Every libsodium
 * call is preceded by ready, which initialises the library once.
 */
#include "PasswordHash.h"

#include "platform/TextUtil.h"

#include <QByteArray>
#include <sodium.h>

namespace PasswordHash {

namespace {

const QLatin1String kArgonPrefix("$A1$");
constexpr int kSaltBytes = crypto_pwhash_SALTBYTES;   // 16
constexpr int kHashBytes = 16;
constexpr auto kBase64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

bool ready()
{
    // sodium_init runs on the first call only. A failure is remembered, so every later call also
    // returns false.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

// The Argon2id hash of a password with a salt; empty on failure (out of memory).
QByteArray argon2id(const QString& password, const QByteArray& salt)
{
    // A salt of the wrong size gives an empty result, the same as a failure; matches then treats
    // it as no match.
    if (!ready() || salt.size() != kSaltBytes)
        return {};
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), pw.constData(), size_t(pw.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                      crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return out;
}

bool isMd5(const QString& stored)
{
    // For example, 32 characters of 0-9 and a-f in either case pass; 31 characters, or a single
    // 'g', do not.
    if (stored.size() != 32)
        return false;
    for (const QChar c : stored)
        if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))))
            return false;
    return true;
}

// Salt and hash of a stored Argon2id value; empty when it is not one.
QByteArray argonBytes(const QString& stored)
{
    if (!stored.startsWith(kArgonPrefix))
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kArgonPrefix.size()).toLatin1(),
                                                        kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    // Decoding aborts on any character outside base64, and the result must be exactly 16 salt
    // bytes plus 16 hash bytes.
    if (!decoded || decoded.decoded.size() != kSaltBytes + kHashBytes)
        return {};
    return decoded.decoded;
}

bool equalBytes(const QByteArray& a, const QByteArray& b)
{
    // Sizes are compared first because sodium_memcmp needs equal lengths. Its comparison time does
    // not depend on where the bytes differ.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

QString make(const QString& password, Form form)
{
    if (form == Form::Md5)
        return TextUtil::passwordDigest(password);
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (!ready())
        return {};
    randombytes_buf(salt.data(), size_t(salt.size()));
    const QByteArray hash = argon2id(password, salt);
    if (hash.isEmpty())
        return {};
    // The stored text is the prefix followed by unpadded base64 of the salt then the hash, which
    // is the layout argonBytes splits.
    return kArgonPrefix + QString::fromLatin1((salt + hash).toBase64(kBase64));
}

bool matches(const QString& password, const QString& stored)
{
    if (isMd5(stored))
        return equalBytes(TextUtil::passwordDigest(password).toLatin1(), stored.toLower().toLatin1());
    const QByteArray bytes = argonBytes(stored);
    if (bytes.isEmpty())
        return false;
    // The first 16 decoded bytes are the salt, which is reused to hash the typed password again.
    // The remaining 16 bytes must equal that new hash.
    const QByteArray hash = argon2id(password, bytes.left(kSaltBytes));
    return !hash.isEmpty() && equalBytes(hash, bytes.mid(kSaltBytes));
}

std::optional<Form> formOf(const QString& stored)
{
    if (isMd5(stored))
        return Form::Md5;
    if (!argonBytes(stored).isEmpty())
        return Form::Argon2id;
    return std::nullopt;
}

} // namespace PasswordHash
