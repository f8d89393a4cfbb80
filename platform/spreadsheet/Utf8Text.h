#pragma once
// Appending texts to byte buffers as UTF-8 (or, for RTF, ASCII with \uN? escapes)
// with a format's escapes in one pass, for the writers that stream large tables.
// Internal to the spreadsheet library.

#include <QByteArray>
#include <QStringView>

#include <charconv>
#include <cstring>

namespace tabulon::spreadsheet::utf8 {

// Appends `text` as UTF-8. `escape(c, p)` is asked for every ASCII character: it
// writes the character's replacement at p and returns its end, or returns nullptr to
// have the character written as it is. A replacement is at most `maxEscape` bytes;
// `next` (the following character, or 0) lets it treat CR LF as one.
template <int maxEscape, typename Escape>
void append(QByteArray &out, QStringView text, Escape escape)
{
    const qsizetype at = out.size();
    const qsizetype worst = text.size() * (maxEscape > 3 ? maxEscape : 3);
    out.resize(at + worst);
    char *p = out.data() + at;
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            char *e = escape(c, i + 1 < n ? s[i + 1] : char16_t(0), p, i);
            if (e)
                p = e;
            else
                *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
            ++i;
        } else {
            const char16_t u = c >= 0xD800 && c < 0xE000 ? char16_t(0xFFFD) : c; // a lone surrogate
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    out.resize(p - out.data());
}

inline void append(QByteArray &out, QStringView text)
{
    append<1>(out, text, [](char16_t, char16_t, char *, qsizetype &) -> char * { return nullptr; });
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): such a text reads into a QString and back to the same bytes. Others are
// written through QString, which replaces what is malformed.
inline bool isWellFormed(QByteArrayView s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    const auto *end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        unsigned char lo = 0x80, hi = 0xBF;   // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (end - p <= follow || p[1] < lo || p[1] > hi)
            return false;
        for (int k = 2; k <= follow; ++k)
            if ((p[k] & 0xC0) != 0x80)
                return false;
        p += follow + 1;
    }
    return true;
}

inline char *put(char *p, const char *literal, size_t n)
{
    std::memcpy(p, literal, n);
    return p + n;
}

inline void appendLiteral(QByteArray &out, const char *literal)
{
    out.append(literal, qsizetype(std::strlen(literal)));
}

inline void appendNumber(QByteArray &out, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

} // namespace tabulon::spreadsheet::utf8
