/*
 * Converts between dates and Excel serial day numbers in the 1900 and 1904 systems, including the
 * nonexistent 1900-02-29 that the 1900 system counts. It also writes numbers and dates as text,
 * rounds to two decimals in text, and decides whether a built-in format id or a format code shows
 * a date or time. serialParts does the shared split of a serial into date and seconds for
 * dateTimeFromExcelSerial and excelSerialText, and dateTimeText writes the result as yyyy-MM-dd
 * HH:mm:ss. Conversion to a serial covers only the 1900 system.
 */
#include "platform/spreadsheet/ExcelValues.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tabulon::spreadsheet {

namespace {
// Counting from 1899-12-30, 1900-03-01 is 61 days on, which matches its serial.
const QDate kBase1900(1899, 12, 30); // serial 0 for dates from 1900-03-01 on
const QDate kBase1904(1904, 1, 1);
constexpr qint64 kSecondsPerDay = 86400;
} // namespace

// Accepts 1900-01-01 to 9999-12-31. For example, 1900-01-01 is 2 days after the base, minus one,
// giving 1; 1900-03-01 gives 61; 43200 seconds add 0.5.
std::optional<double> excelSerialFromParts(const QDate &d, int seconds)
{
    static const qint64 first = QDate(1900, 1, 1).toJulianDay();
    static const qint64 last = QDate(9999, 12, 31).toJulianDay();
    static const qint64 march1900 = QDate(1900, 3, 1).toJulianDay();
    static const qint64 base = kBase1900.toJulianDay();
    const qint64 day = d.toJulianDay(); // invalid dates are far outside
    if (!d.isValid() || day < first || day > last)
        return std::nullopt;
    qint64 days = day - base;
    if (day < march1900)
        days -= 1; // Excel counts a 1900-02-29 that never was
    return double(days) + double(seconds) / double(kSecondsPerDay);
}

std::optional<double> excelSerialFromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return std::nullopt;
    const QTime t = dt.time();
    const auto serial = excelSerialFromParts(dt.date(), 0);
    if (!serial)
        return std::nullopt;
    // Milliseconds are kept as a fraction of the day.
    return *serial + (t.msecsSinceStartOfDay() / 1000.0) / double(kSecondsPerDay);
}

namespace {

// The date and the seconds of its day of a serial; false when it is no date.
bool serialParts(double serial, bool date1904, QDate *date, int *seconds)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return false;
    // Rounding to whole seconds happens before the split, so 0.999999999 becomes 86400 seconds,
    // which is day 1 at second 0.
    const qint64 total = std::llround(serial * double(kSecondsPerDay));
    const qint64 days = total / kSecondsPerDay;
    *seconds = int(total % kSecondsPerDay);
    if (date1904)
        *date = kBase1904.addDays(days);
    else if (days < 60)
        *date = QDate(1899, 12, 31).addDays(days); // serial 1 = 1900-01-01
    else if (days == 60)
        *date = QDate(1900, 2, 28); // Excel's 1900-02-29 does not exist
    else
        *date = kBase1900.addDays(days);
    return true;
}

void appendPadded(QString &s, int value, int width)
{
    // Zeros pad up to `width` characters; longer numbers are written whole.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    for (qsizetype i = r.ptr - digits; i < width; ++i)
        s.append(QLatin1Char('0'));
    s.append(QLatin1StringView(digits, r.ptr - digits));
}

} // namespace

QString dateTimeText(const QDate &date, int seconds)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day); // once, not three times
    QString s;
    s.reserve(19);
    appendPadded(s, year, 4);
    s.append(QLatin1Char('-'));
    appendPadded(s, month, 2);
    s.append(QLatin1Char('-'));
    appendPadded(s, day, 2);
    s.append(QLatin1Char(' '));
    // `seconds` is expected to be below 86400, as serialParts produces.
    appendPadded(s, seconds / 3600, 2);
    s.append(QLatin1Char(':'));
    appendPadded(s, seconds / 60 % 60, 2);
    s.append(QLatin1Char(':'));
    appendPadded(s, seconds % 60, 2);
    return s;
}

std::optional<QDateTime> dateTimeFromExcelSerial(double serial, bool date1904)
{
    QDate date;
    int seconds = 0;
    if (!serialParts(serial, date1904, &date, &seconds))
        return std::nullopt;
    return QDateTime(date, QTime(0, 0).addSecs(seconds));
}

QString excelSerialText(double serial, bool date1904, bool timeOnlyFormat)
{
    // A time-only format with a serial in [0,1) shows just the time. Rounding up to 86400 seconds
    // is clamped to 23:59:59; any other serial is shown as a date.
    if (timeOnlyFormat && serial >= 0 && serial < 1) {
        qint64 secs = std::llround(serial * double(kSecondsPerDay));
        if (secs >= kSecondsPerDay)
            secs = kSecondsPerDay - 1;
        return QTime(0, 0).addSecs(int(secs)).toString(QStringLiteral("HH:mm:ss"));
    }
    QDate date;
    int seconds = 0;
    if (!serialParts(serial, date1904, &date, &seconds))
        return numberText(serial);
    return dateTimeText(date, seconds);
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    // Whole numbers below 2^53 are written exactly, so 1e15 gives 1000000000000000 rather than
    // 1e+15.
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    // As printf's %.15g (and QString::number(value, 'g', 15)) writes it, without its cost.
    char buf[32];
    // Fifteen significant digits hide binary noise: 0.1+0.2 gives 0.3.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return QString::fromLatin1(buf, r.ptr - buf);
}

bool isBuiltinDateFormat(int id, bool *timeOnly)
{
    bool date = false, time = false;
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36)
        || (id >= 50 && id <= 58))
        date = true;
    // Time formats also count as dates, so the return value is true for both and *timeOnly tells
    // them apart.
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) {
        date = true;
        time = true;
    }
    if (timeOnly)
        *timeOnly = time;
    return date;
}

bool appendFixed2(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        return false;
    // Twelve decimals first, so that the number is rounded as written, not as stored in binary.
    char s[400];
    // For example, 2.675, stored just below 2.675, prints as 2.675000000000; the third decimal '5'
    // carries, giving 2.68.
    const auto written = std::to_chars(s, s + sizeof s, std::fabs(value), std::chars_format::fixed, 12);
    if (written.ec != std::errc())
        return false;
    const int length = int(written.ptr - s);
    // The fixed text ends in a dot and twelve decimals, so the dot sits 13 characters from the
    // end: for 2.675000000000, length 14 gives dot 1.
    const int dot = length - 13;   // twelve decimals after it
    // The integer digits and two decimals, rounded on the third.
    char digits[400];
    int n = 0;
    for (int i = 0; i < dot; ++i)
        digits[n++] = s[i];
    digits[n++] = s[dot + 1];
    digits[n++] = s[dot + 2];
    bool carry = s[dot + 3] >= '5';
    // The carry can run through every digit. For example, 9.995 gives digits 999, which roll over
    // to 000, and the leading '1' then makes 10.00.
    for (int i = n - 1; carry && i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            carry = false;
        }
    }
    // A value that rounds to zero gets no sign, so -0.004 becomes 0.00, not -0.00.
    bool zero = !carry;
    for (int i = 0; i < n && zero; ++i)
        zero = digits[i] == '0';
    if (value < 0 && !zero)
        out.append('-');
    if (carry)
        out.append('1');
    out.append(digits, n - 2);
    out.append('.');
    out.append(digits + n - 2, 2);
    return true;
}

QString fixed2Text(double value)
{
    QByteArray out;
    if (!appendFixed2(out, value))
        return QString::number(value);
    return QString::fromLatin1(out);
}

bool isDateFormatCode(const QString &code, bool *timeOnly)
{
    // Only the first section (positive numbers) decides.
    QString s;
    bool inQuote = false;
    bool elapsed = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (inQuote) {
            if (c == u'"')
                inQuote = false;
            continue;
        }
        if (c == u'"') {
            inQuote = true;
            continue;
        }
        // The character after a backslash, underscore or star is skipped, so a literal d or s
        // there does not count.
        if (c == u'\\' || c == u'_' || c == u'*') { // escaped / padding character
            ++i;
            continue;
        }
        if (c == u'[') {
            // An unclosed bracket ends the scan. Closed brackets such as [Red] are dropped, and
            // [h], [mm] or [ss] mark elapsed time.
            const int end = code.indexOf(u']', i);
            if (end < 0)
                break;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            static const QRegularExpression elapsedRe(QStringLiteral("^(h+|m+|s+)$"));
            if (elapsedRe.match(inner).hasMatch())
                elapsed = true;
            i = end;
            continue;
        }
        if (c == u';')
            break;
        s.append(c.toLower());
    }
    // Only the exact code General is excluded; a code with no date letters, such as 0.00, also
    // returns false below.
    if (s == QLatin1String("general"))
        return false;
    const bool hasY = s.contains(u'y');
    const bool hasD = s.contains(u'd');
    const bool hasM = s.contains(u'm');
    const bool hasH = s.contains(u'h');
    const bool hasS = s.contains(u's');
    // Chinese/Japanese date formats use these too.
    const bool hasCjk = s.contains(QChar(0x5E74)) || s.contains(QChar(0x6708)) || s.contains(QChar(0x65E5));
    const bool isDate = hasY || hasD || hasM || hasH || hasS || elapsed || hasCjk;
    if (timeOnly)
        *timeOnly = isDate && !hasY && !hasD && !hasCjk && (hasH || hasS || elapsed);
    return isDate;
}

} // namespace tabulon::spreadsheet
