/*
 * Turns cell values and totals into printed text. formatValue picks a path from the format kind:
 * numbers go through numericValue and formatNumber, and dates go through parseDateTime. Whenever
 * the value does not fit its format, formatValue falls back to the value's own text.
 */
#include "platform/report/ReportValueFormat.h"

#include <QDateTime>
#include <QLocale>

namespace tabulon::report {

namespace {

// Date and date-time variants convert directly. Anything else is read as trimmed text and tried
// against each pattern in order, and the first valid parse wins. ISO parsing is the last resort,
// so the result is an invalid QDateTime when nothing matches.
QDateTime parseDateTime(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: return value.toDateTime();
    case QMetaType::QDate: return value.toDate().startOfDay();
    default: break;
    }
    const QString text = value.toString().trimmed();
    static const char *const patterns[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy/M/d H:mm:ss",
        "yyyy/M/d H:mm", "yyyy/M/d", "yyyy-MM-ddTHH:mm:ss",
    };
    for (const char *pattern : patterns) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(pattern));
        if (dt.isValid()) return dt;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

} // namespace

bool numericValue(const QVariant &value, double *number)
{
    bool ok = false;
    // Commas are stripped wherever they occur, so " 1,234.5 " reads as 1234.5. On failure *number
    // is left untouched.
    const double v = value.toString().trimmed().remove(QLatin1Char(',')).toDouble(&ok);
    if (ok) *number = v;
    return ok;
}

QString formatNumber(double value, const ValueFormat &format)
{
    if (format.kind != FormatKind::Number) {
        // Non-number kinds use up to 15 significant digits, and 'g' drops trailing zeros, so 3.0
        // prints as "3".
        return QLocale::c().toString(value, 'g', 15);
    }
    QLocale locale = QLocale::c();
    if (!format.thousands) {
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    } else {
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
    }
    // With thousands on and 2 decimals, 1234.5 prints as "1,234.50"; with thousands off it prints
    // as "1234.50".
    return locale.toString(value, 'f', format.decimals);
}

QString formatValue(const QVariant &value, const ValueFormat &format)
{
    switch (format.kind) {
    case FormatKind::None:
        break;
    case FormatKind::Number: {
        double number = 0;
        if (numericValue(value, &number)) return formatNumber(number, format);
        break;
    }
    case FormatKind::Date: {
        const QDateTime dt = parseDateTime(value);
        if (dt.isValid()) {
            // An empty pattern falls back to year-month-day.
            return dt.toString(format.pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format.pattern);
        }
        break;
    }
    }
    // Reached for FormatKind::None and for any value that could not be read as the requested kind.
    return value.toString();
}

} // namespace tabulon::report
