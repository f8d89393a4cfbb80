/*
 * Turns export cell values into the texts and numbers that the writers store, and parses date-time
 * texts for this. Each value arrives either as a QVariant (through shownText, numericValue and
 * dateTimeValue) or as a RawCell. appendShownText tries a byte-level fast path first and falls
 * back to shownText(kind, rawValue(cell)). For every case it handles, the fast path must produce
 * the same bytes as the fallback. rowsFromList adapts an in-memory list to the pull-style
 * RowSource.
 */
#include "platform/spreadsheet/SheetTypes.h"

#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/Utf8Text.h"

#include <charconv>
#include <cmath>
#include <memory>

namespace tabulon::spreadsheet {

// The list and the cursor sit behind shared_ptrs because a std::function may be copied. Every copy
// then shares one position, so rows are never handed out twice.
RowSource rowsFromList(QList<QVariantList> rows)
{
    auto data = std::make_shared<QList<QVariantList>>(std::move(rows));
    auto next = std::make_shared<qsizetype>(0);
    return [data, next](QVariantList &row) {
        if (*next >= data->size())
            return false;
        row = data->at((*next)++);
        return true;
    };
}

namespace {

// A date-time as written, without a time zone: its date and the seconds of its day.
struct NaiveDateTime {
    QDate date;
    int seconds = 0;
};

// Returns -1 on any non-digit. That makes the QDate invalid or fails the hour, minute and second
// range checks. The caller has checked the string length, so the indexes are in range.
int digitsAt(const QString &s, qsizetype from, qsizetype count)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd", read without the cost of a date parser.
std::optional<NaiveDateTime> canonicalText(const QString &s)
{
    // The length test comes before s.at(4) and s.at(7) so that those indexes exist. Example of the
    // seconds: "13:05:09" gives 13*3600 + 5*60 + 9 = 47109.
    if ((s.size() != 19 && s.size() != 10) || s.at(4) != u'-' || s.at(7) != u'-')
        return std::nullopt;
    const QDate d(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    if (!d.isValid())
        return std::nullopt;
    if (s.size() == 10)
        return NaiveDateTime{d, 0};
    if (s.at(10) != u' ' || s.at(13) != u':' || s.at(16) != u':')
        return std::nullopt;
    const int h = digitsAt(s, 11, 2), m = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return std::nullopt;
    return NaiveDateTime{d, h * 3600 + m * 60 + sec};
}

// Strings in the exact canonical layout skip the format loop of dateTimeValue. Anything else goes
// through it. Milliseconds are dropped by the integer division, and no time zone is applied.
std::optional<NaiveDateTime> naiveValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        if (const auto fast = canonicalText(value.toString().trimmed()))
            return fast;
    const auto dt = dateTimeValue(value);
    if (!dt)
        return std::nullopt;
    return NaiveDateTime{dt->date(), dt->time().msecsSinceStartOfDay() / 1000};
}

} // namespace

// Typed QDateTime and QDate values are taken directly, with a QDate becoming midnight. Any other
// value is read as trimmed text, and invalid results become nullopt.
std::optional<QDateTime> dateTimeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<QDateTime>(QDateTime(d, QTime(0, 0))) : std::nullopt;
    }
    default:
        break;
    }
    const QString s = value.toString().trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // The first format that parses wins. The slash forms accept one-digit months, days and hours.
    // ISO with milliseconds is the last resort.
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                            "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(fmt));
        if (dt.isValid())
            return dt;
    }
    const QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

// Infinite and NaN numbers give nullopt, so the writer stores the shown text instead. DateTime
// values become an Excel serial from their date and seconds of the day. Text and Boolean never
// become numbers.
std::optional<double> numericValue(ColumnKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Float: {
        bool ok = false;
        double d;
        if (value.typeId() == QMetaType::QString)
            d = value.toString().trimmed().toDouble(&ok);
        else
            d = value.toDouble(&ok);
        // ok is false when the text is not a number, for example "12a". The writer then falls back
        // to the text.
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        return d;
    }
    case ColumnKind::DateTime: {
        const auto dt = naiveValue(value);
        if (!dt)
            return std::nullopt;
        return excelSerialFromParts(dt->date, dt->seconds);
    }
    case ColumnKind::Text:
    case ColumnKind::Boolean:
        break;
    }
    return std::nullopt;
}

// Each kind that cannot convert the value breaks out of the switch to value.toString(), so
// unconvertible input is shown as it came.
QString shownText(ColumnKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (kind) {
    case ColumnKind::Text:
        break;
    case ColumnKind::Integer: {
        // A string in an Integer column is shown as written, without rounding, so "0805" keeps its
        // leading zero.
        if (value.typeId() == QMetaType::QString)
            break;
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Rounded to a whole number first, so 2.6 shows as "3".
        if (ok && std::isfinite(d))
            return numberText(std::round(d));
        break;
    }
    case ColumnKind::Float: {
        bool ok = false;
        const double d = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                              : value.toDouble(&ok);
        if (ok && std::isfinite(d))
            return fixed2Text(d);
        break;
    }
    case ColumnKind::DateTime: {
        if (value.typeId() == QMetaType::QString) {
            // A canonical text is shown as it is.
            const QString s = value.toString();
            // Checked untrimmed and only at 19 characters, so a date-only text such as
            // "yyyy-MM-dd" is re-rendered through dateTimeText.
            if (s.size() == 19 && canonicalText(s))
                return s;
        }
        if (const auto dt = naiveValue(value))
            return dateTimeText(dt->date, dt->seconds);
        break;
    }
    case ColumnKind::Boolean: {
        switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Int:
        case QMetaType::LongLong: {
            const qlonglong n = value.toLongLong();
            // 0 is False and both 1 and -1 are True. Any other integer is shown as its number, not
            // coerced, for example 5 shows "5".
            if (n == 0)
                return QStringLiteral("False");
            if (n == 1 || n == -1)
                return QStringLiteral("True");
            return QString::number(n);
        }
        default:
            break;
        }
        const QString s = value.toString().trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1")
            || s == QLatin1String("-1"))
            return QStringLiteral("True");
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
            return QStringLiteral("False");
        return s;
    }
    }
    return value.toString();
}

QVariant rawValue(const RawCell &cell)
{
    switch (cell.type) {
    case RawCell::Null: return QVariant();
    case RawCell::Integer: return qlonglong(cell.integer);
    case RawCell::Real: return cell.real;
    case RawCell::Text: return QString::fromUtf8(cell.text);
    }
    return QVariant();
}

namespace {

// Every integer below this magnitude is exactly representable as a double. The fast path writes an
// integer's digits directly only then, because beyond it shownText's conversion to double can
// change the digits.
constexpr double kExactInteger = 9007199254740992.0;   // 2^53

void appendInteger(QByteArray &out, qint64 v)
{
    // 24 bytes hold any qint64 in decimal: at most 19 digits plus a sign.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, int(r.ptr - buf));
}

int digitsAt(QByteArrayView s, qsizetype from, qsizetype count)
{
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = s.at(i);
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The text "yyyy-MM-dd HH:mm:ss" of a valid date and time from the year 1000 on: shown as it is.
bool isCanonicalDateTime(QByteArrayView s)
{
    const auto parts = s.size() == 19 ? canonicalDateTime(s) : std::nullopt;
    return parts && parts->date.year() >= 1000;
}

// The cases of shownText that need no QVariant; false for the others.
bool appendFast(QByteArray &out, ColumnKind kind, const RawCell &cell)
{
    if (cell.type == RawCell::Null)
        return true;
    switch (kind) {
    case ColumnKind::Text:
        // Malformed UTF-8 falls back because the QString round trip replaces bad sequences.
        // Copying the bytes would then differ from shownText.
        if (cell.type == RawCell::Text && utf8::isWellFormed(cell.text)) {
            out.append(cell.text.data(), cell.text.size());
            return true;
        }
        if (cell.type == RawCell::Integer) {
            appendInteger(out, cell.integer);
            return true;
        }
        return false;
    case ColumnKind::Integer:
        if (cell.type == RawCell::Text && utf8::isWellFormed(cell.text)) {
            out.append(cell.text.data(), cell.text.size());
            return true;
        }
        if (cell.type == RawCell::Integer && std::fabs(double(cell.integer)) < kExactInteger) {
            appendInteger(out, cell.integer);
            return true;
        }
        // A finite real below 2^53 is rounded to the nearest integer the way shownText rounds it.
        // For example 2.5 gives "3".
        if (cell.type == RawCell::Real && std::isfinite(cell.real) && std::fabs(cell.real) < kExactInteger) {
            const double r = std::round(cell.real);
            appendInteger(out, r == 0 ? 0 : qint64(r));
            return true;
        }
        return false;
    case ColumnKind::Float:
        // appendFixed2 may refuse a value. It then returns false here and the slow path writes it.
        if (cell.type == RawCell::Integer)
            return appendFixed2(out, double(cell.integer));
        if (cell.type == RawCell::Real)
            return appendFixed2(out, cell.real);
        return false;
    case ColumnKind::DateTime:
        if (cell.type == RawCell::Text && isCanonicalDateTime(cell.text)) {
            out.append(cell.text.data(), cell.text.size());
            return true;
        }
        return false;
    case ColumnKind::Boolean:
        // Only 0, 1 and -1 are mapped here. Other integers fall back to shownText, which shows
        // them as numbers.
        if (cell.type == RawCell::Integer && (cell.integer == 0 || cell.integer == 1 || cell.integer == -1)) {
            out.append(cell.integer == 0 ? "False" : "True");
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

// The byte-level twin of canonicalText: the same layout checks and the same range checks.
std::optional<CanonicalDateTime> canonicalDateTime(QByteArrayView s)
{
    if ((s.size() != 19 && s.size() != 10) || s.at(4) != '-' || s.at(7) != '-')
        return std::nullopt;
    const QDate d(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
    if (!d.isValid())
        return std::nullopt;
    if (s.size() == 10)
        return CanonicalDateTime{d, 0};
    if (s.at(10) != ' ' || s.at(13) != ':' || s.at(16) != ':')
        return std::nullopt;
    const int h = digitsAt(s, 11, 2), m = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return std::nullopt;
    return CanonicalDateTime{d, h * 3600 + m * 60 + sec};
}

// The fallback goes through a QVariant and a QString and re-encodes the result as UTF-8.
void appendShownText(QByteArray &out, ColumnKind kind, const RawCell &cell)
{
    if (!appendFast(out, kind, cell))
        out.append(shownText(kind, rawValue(cell)).toUtf8());
}

} // namespace tabulon::spreadsheet
