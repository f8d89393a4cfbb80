/*
 * Converts text to and from the GB18030 code page, falling back to the locale's 8-bit encoding
 * when Qt lacks that codec. It builds the stored password digest on those bytes. It also quotes
 * SQL string literals and checks whether a name may stand unquoted in SQL.
 */
#include "TextUtil.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringEncoder>

namespace TextUtil {

QByteArray gbkBytes(const QString& text)
{
    QStringEncoder enc("GB18030");
    return enc.isValid() ? QByteArray(enc.encode(text)) : text.toLocal8Bit();
}

QString fromGbk(const QByteArray& bytes)
{
    QStringDecoder dec("GB18030");
    return dec.isValid() ? QString(dec.decode(bytes)) : QString::fromLocal8Bit(bytes);
}

QString passwordDigest(const QString& password)
{
    // Hex of the 16-byte MD5 digest: 32 lowercase characters.
    return QString::fromLatin1(QCryptographicHash::hash(gbkBytes(password), QCryptographicHash::Md5).toHex());
}

QString sqlLiteral(const QString& value)
{
    QString v = value;
    // Example: O'Brien becomes 'O''Brien'.
    v.replace('\'', QLatin1String("''"));
    return '\'' + v + '\'';
}

bool isPlainIdentifier(const QString& name, bool allowLeadingDigit)
{
    // The limit of 100 counts UTF-16 units, so a letter outside the basic plane counts as two.
    if (name.isEmpty() || name.size() > 100)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c == '_' || c.isLetter())
            continue;
        if (c.isDigit() && (i > 0 || allowLeadingDigit))
            continue;
        // Surrogate pairs of letters outside the basic plane.
        if (c.isHighSurrogate() && i + 1 < name.size()) {
            const char32_t ucs = QChar::surrogateToUcs4(c, name.at(i + 1));
            if (QChar::isLetter(ucs)) {
                // Steps over the low surrogate that was just checked.
                ++i;
                continue;
            }
        }
        return false;
    }
    return true;
}

} // namespace TextUtil
