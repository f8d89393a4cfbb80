/*
 * Maps Chinese characters to the uppercase letter of their pinyin initial. It encodes them with
 * TextUtil::gbkBytes and looks each two-byte code up in an ascending table of inclusive code
 * ranges; a code outside every range gives a space.
 */
#include "Pinyin.h"

#include "platform/TextUtil.h"

#include <array>

namespace {

struct Range {
    char letter;
    int from;
    int to;
};

// Inclusive ranges of the level-1 block; each begins after the one before it.
constexpr std::array<Range, 23> kRanges{{
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
}};

QChar initialOfPair(const QByteArray& bytes, qsizetype i)
{
    // The first byte is the high byte; the caller must make sure that i + 1 is within the bytes.
    const int code = (static_cast<unsigned char>(bytes.at(i)) << 8) | static_cast<unsigned char>(bytes.at(i + 1));
    return pinyinInitialOfCode(code);
}

} // namespace

QChar pinyinInitialOfCode(int code)
{
    for (const Range& r : kRanges) {
        // Because the ranges ascend, a code below the current range's start lies in none of them,
        // so the search stops; 0xB0A0 breaks at the first range and gives a space.
        if (code < r.from)
            break;
        if (code <= r.to)
            return QChar::fromLatin1(r.letter);
    }
    return QLatin1Char(' ');
}

QChar PinyinInitial(QChar c)
{
    const QByteArray bytes = TextUtil::gbkBytes(QString(c));
    // A character that does not encode to exactly two bytes gives a space.
    if (bytes.size() != 2)
        return QLatin1Char(' ');
    return initialOfPair(bytes, 0);
}

QString pinyinCode(const QString& text)
{
    const QByteArray bytes = TextUtil::gbkBytes(text);
    QString code;
    code.reserve(bytes.size() / 2);
    // Bytes are read in pairs from the start and a trailing odd byte is dropped, so five bytes
    // give two letters.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        code += initialOfPair(bytes, i);
    return code;
}
