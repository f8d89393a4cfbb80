/*
 * Turns text of hex digit pairs into bytes, and builds the meter's poll command from its kept hex
 * text.
 */
#include "fuelmon/link/HexText.h"

namespace fuelmon {

namespace {

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    // -1 marks a character that is not a hex digit, which is how IsHexDigit tells digits apart.
    return -1;
}

bool IsHexDigit(QChar c) { return HexDigitValue(c) >= 0; }

} // namespace

QByteArray HexTextToBytes(const QString& text)
{
    QByteArray bytes;
    const qsizetype end = text.size();
    qsizetype i = 0;
    while (i < end) {
        while (i < end && !IsHexDigit(text.at(i)))
            ++i;
        if (i < end) {
            const int high = HexDigitValue(text.at(i));
            if (i + 1 < end && IsHexDigit(text.at(i + 1)))
                bytes.append(char(high * 16 + HexDigitValue(text.at(i + 1))));
            else
                bytes.append(char(high)); // the character after a lone digit is passed over
        }
        // The step is two even after a lone digit. For example, "A 1" gives 10 and then 1, with
        // the space skipped.
        i += 2;
    }
    return bytes;
}

QByteArray PollCommand()
{
    return HexTextToBytes(QString::fromLatin1(PollCommandHex));
}

} // namespace fuelmon
