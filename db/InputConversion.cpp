#include "InputConversion.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace InputConversion {

namespace {

InputValue refuse(const QString& message)
{
    return {false, {}, message};
}

QDateTime parseDateTime(const QString& t)
{
    static const char* formats[] = {
        "yyyy-M-d H:m:s", "yyyy-M-d H:m", "yyyy-M-d", "yyyy/M/d H:m:s", "yyyy/M/d H:m", "yyyy/M/d",
        "yyyy.M.d H:m:s", "yyyy.M.d", "yyyy-M-dTH:m:s", "yyyy-M-d H:m:s.z", "yyyyMMdd", "H:m:s", "H:m",
    };
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid()) {
            if (dt.date() == QDate(1900, 1, 1) || QLatin1String(f).startsWith('H'))
                dt.setDate(QDate(1900, 1, 1));   // a time alone is a time on the base date
            return dt;
        }
    }
    return {};
}

int digitAt(QStringView t, qsizetype i)
{
    const char16_t c = t[i].unicode();
    return c >= u'0' && c <= u'9' ? c - u'0' : -1;
}

// Reads one to maxDigits ASCII digits from position i on; -1 when there are none.
int readNumber(QStringView t, qsizetype& i, int maxDigits)
{
    int value = 0;
    int n = 0;
    for (; i < t.size() && n < maxDigits; ++i, ++n) {
        const int d = digitAt(t, i);
        if (d < 0)
            break;
        value = value * 10 + d;
    }
    return n > 0 ? value : -1;
}

void putTwoDigits(char16_t* s, int v)
{
    s[0] = char16_t(u'0' + v / 10);
    s[1] = char16_t(u'0' + v % 10);
}

// Whether every moment of the day is one the local clock shows, once and as it
// is: the day's first and last seconds are shown as they are, with the same
// offset from UTC (no time zone changes its clock and back within one day).
bool isRegularLocalDay(const QDate& date)
{
    const QTime first(0, 0), last(23, 59, 59);
    const QDateTime start(date, first), end(date, last);
    return start.isValid() && end.isValid() && start.date() == date && start.time() == first && end.date() == date
           && end.time() == last && start.offsetFromUtc() == end.offsetFromUtc();
}

// Whether the local clock shows the moment once and as it is. Asking the clock
// costs a conversion through the C library, so the answer for a whole day is
// kept for the next value of the same day (the usual case in a file); on a day
// the clock changes, each moment is asked for itself.
bool isPlainLocalMoment(const QDate& date, const QTime& time)
{
    thread_local QDate lastDay;
    thread_local bool lastDayRegular = false;
    if (date != lastDay) {
        lastDay = date;
        lastDayRegular = isRegularLocalDay(date);
    }
    if (lastDayRegular)
        return true;
    const QDateTime local(date, time);
    return local.isValid() && local.date() == date && local.time() == time;
}

// The common forms of a date, "yyyy-M-d" or "yyyy/M/d", optionally followed by
// " H:m:s", read without the general parser. Returns the canonical form, or an
// empty text when the text has another form (or is no valid moment here): the
// general parser then decides, so the result is always the parser's.
QString quickDateTime(QStringView t)
{
    if (t.size() < 8 || t.size() > 19)
        return {};
    for (int k = 0; k < 4; ++k)
        if (digitAt(t, k) < 0)
            return {};
    const int year = ((digitAt(t, 0) * 10 + digitAt(t, 1)) * 10 + digitAt(t, 2)) * 10 + digitAt(t, 3);
    const QChar sep = t[4];
    if (year < 1000 || (sep != u'-' && sep != u'/'))
        return {};
    qsizetype i = 5;
    const int month = readNumber(t, i, 2);
    if (month < 0 || i >= t.size() || t[i] != sep)
        return {};
    ++i;
    const int day = readNumber(t, i, 2);
    if (day < 0)
        return {};
    int hour = 0, minute = 0, second = 0;
    if (i < t.size()) {
        if (t[i] != u' ')
            return {};
        ++i;
        hour = readNumber(t, i, 2);
        if (hour < 0 || i >= t.size() || t[i] != u':')
            return {};
        ++i;
        minute = readNumber(t, i, 2);
        if (minute < 0 || i >= t.size() || t[i] != u':')
            return {};
        ++i;
        second = readNumber(t, i, 2);
        if (second < 0 || i != t.size())
            return {};
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    // A moment the local clock skips is left to the parser.
    if (!isPlainLocalMoment(date, time))
        return {};
    char16_t s[19];
    putTwoDigits(s, year / 100);
    putTwoDigits(s + 2, year % 100);
    s[4] = u'-';
    putTwoDigits(s + 5, month);
    s[7] = u'-';
    putTwoDigits(s + 8, day);
    s[10] = u' ';
    putTwoDigits(s + 11, hour);
    s[13] = u':';
    putTwoDigits(s + 14, minute);
    s[16] = u':';
    putTwoDigits(s + 17, second);
    return QString(reinterpret_cast<const QChar*>(s), 19);
}

// Optional sign and ASCII digits, and at most 18 of them (no overflow): the
// value, read without the general path.
bool quickInteger(QStringView t, qlonglong& value)
{
    qsizetype i = 0;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-'))
        ++i;
    const qsizetype digits = t.size() - i;
    if (digits < 1 || digits > 18)
        return false;
    qlonglong v = 0;
    for (qsizetype k = i; k < t.size(); ++k) {
        const int d = digitAt(t, k);
        if (d < 0)
            return false;
        v = v * 10 + d;
    }
    value = t[0] == u'-' ? -v : v;
    return true;
}

// Whether the text, put in lower case, is the given lower-case ASCII word.
bool isWordInLowerCase(QStringView t, QLatin1String word)
{
    if (t.size() != word.size())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        char16_t c = t[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

// Whether the text is a decimal number in ASCII: [+-](d+[.d*]|.d+)([eE][+-]d+).
bool plainDecimal(QStringView t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype intDigits = 0;
    while (i < n && digitAt(t, i) >= 0)
        ++i, ++intDigits;
    qsizetype fracDigits = 0;
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && digitAt(t, i) >= 0)
            ++i, ++fracDigits;
    }
    if (intDigits == 0 && fracDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && digitAt(t, i) >= 0)
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

// A short decimal number in ASCII whose value is a normal double (or a zero
// written without other digits): read by from_chars, which rounds correctly as
// the locale's reading does. Anything else is left to the general path.
bool quickDecimal(QStringView t, double& value)
{
    if (t.size() > 40 || !plainDecimal(t))
        return false;
    char buffer[40];
    bool nonZeroDigit = false;
    qsizetype i = 0;
    if (t[0] == u'+')
        ++i; // from_chars takes no plus sign
    qsizetype n = 0;
    bool inExponent = false;
    for (; i < t.size(); ++i) {
        const char c = char(t[i].unicode());
        if (c == 'e' || c == 'E')
            inExponent = true;
        else if (!inExponent && c >= '1' && c <= '9')
            nonZeroDigit = true;
        buffer[n++] = c;
    }
    double v = 0;
    const auto r = std::from_chars(buffer, buffer + n, v);
    if (r.ec != std::errc() || r.ptr != buffer + n)
        return false;
    if (!(std::isnormal(v) || (v == 0 && !nonZeroDigit)))
        return false;
    value = v;
    return true;
}

} // namespace

QString canonicalDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

InputValue convert(FieldType type, const QString& rawText)
{
    const bool padded = !rawText.isEmpty() && (rawText.front().isSpace() || rawText.back().isSpace());
    const QString text = padded ? rawText.trimmed() : rawText;
    switch (type) {
    case FieldType::VarChar:
    case FieldType::Image:
    case FieldType::Unknown:
        return {true, rawText, {}};
    case FieldType::Int: {
        if (text.isEmpty())
            return {true, 0, {}};
        if (qlonglong quick = 0; quickInteger(text, quick) && quick >= INT_MIN && quick <= INT_MAX)
            return {true, quick, {}};
        static const QRegularExpression intRe(QStringLiteral("^[+-]?\\d+$"));
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (!intRe.match(text).hasMatch() || !ok)
            return refuse(QStringLiteral("“%1”不是有效的整数").arg(rawText));
        if (v < INT_MIN || v > INT_MAX)
            return refuse(QStringLiteral("“%1”超出整数的范围").arg(rawText));
        return {true, v, {}};
    }
    case FieldType::Float: {
        if (text.isEmpty())
            return {true, 0.0, {}};
        if (double quick = 0; quickDecimal(text, quick))
            return {true, quick, {}};
        static const QRegularExpression floatRe(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        bool ok = false;
        const double v = QLocale::c().toDouble(text, &ok);
        if (!ok || !floatRe.match(text).hasMatch())
            return refuse(QStringLiteral("“%1”不是有效的数字").arg(rawText));
        return {true, v, {}};
    }
    case FieldType::Boolean: {
        const QString& t = text;
        if (t.isEmpty() || isWordInLowerCase(t, QLatin1String("false")) || t == QLatin1String("0"))
            return {true, 0, {}};
        if (isWordInLowerCase(t, QLatin1String("true")) || t == QLatin1String("1"))
            return {true, 1, {}};
        return refuse(QStringLiteral("“%1”不是有效的逻辑值（应为 True 或 False）").arg(rawText));
    }
    case FieldType::DateTime: {
        if (text.isEmpty())
            return {true, QStringLiteral("1900-01-01 00:00:00"), {}};
        if (QString quick = quickDateTime(text); !quick.isEmpty())
            return {true, quick, {}};
        const QDateTime dt = parseDateTime(text);
        if (!dt.isValid())
            return refuse(QStringLiteral("“%1”不是有效的日期时间").arg(rawText));
        return {true, canonicalDateTime(dt), {}};
    }
    }
    return {true, rawText, {}};
}

} // namespace InputConversion
