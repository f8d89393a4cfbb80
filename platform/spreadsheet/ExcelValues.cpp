#include "platform/spreadsheet/ExcelValues.h"

#include <QRegularExpression>

#include <cmath>

namespace tabulon::spreadsheet {

namespace {
const QDate kBase1900(1899, 12, 30); // serial 0 for dates from 1900-03-01 on
const QDate kBase1904(1904, 1, 1);
constexpr qint64 kSecondsPerDay = 86400;
} // namespace

std::optional<double> excelSerialFromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return std::nullopt;
    const QDate d = dt.date();
    if (d < QDate(1900, 1, 1) || d > QDate(9999, 12, 31))
        return std::nullopt;
    qint64 days = kBase1900.daysTo(d);
    if (d < QDate(1900, 3, 1))
        days -= 1; // Excel counts a 1900-02-29 that never was
    const QTime t = dt.time();
    const double fraction = (t.msecsSinceStartOfDay() / 1000.0) / double(kSecondsPerDay);
    return double(days) + fraction;
}

std::optional<QDateTime> dateTimeFromExcelSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return std::nullopt;
    const qint64 total = std::llround(serial * double(kSecondsPerDay));
    qint64 days = total / kSecondsPerDay;
    const qint64 secs = total % kSecondsPerDay;
    QDate date;
    if (date1904) {
        date = kBase1904.addDays(days);
    } else if (days < 60) {
        date = QDate(1899, 12, 31).addDays(days); // serial 1 = 1900-01-01
    } else if (days == 60) {
        date = QDate(1900, 2, 28); // Excel's 1900-02-29 does not exist
    } else {
        date = kBase1900.addDays(days);
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(secs)));
}

QString excelSerialText(double serial, bool date1904, bool timeOnlyFormat)
{
    if (timeOnlyFormat && serial >= 0 && serial < 1) {
        qint64 secs = std::llround(serial * double(kSecondsPerDay));
        if (secs >= kSecondsPerDay)
            secs = kSecondsPerDay - 1;
        return QTime(0, 0).addSecs(int(secs)).toString(QStringLiteral("HH:mm:ss"));
    }
    const auto dt = dateTimeFromExcelSerial(serial, date1904);
    if (!dt)
        return numberText(serial);
    return dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    if (std::floor(value) == value && std::fabs(value) < 9007199254740992.0)
        return QString::number(qint64(value));
    QString s = QString::number(value, 'g', 15);
    return s;
}

bool isBuiltinDateFormat(int id, bool *timeOnly)
{
    bool date = false, time = false;
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36)
        || (id >= 50 && id <= 58))
        date = true;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47)) {
        date = true;
        time = true;
    }
    if (timeOnly)
        *timeOnly = time;
    return date;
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
        if (c == u'\\' || c == u'_' || c == u'*') { // escaped / padding character
            ++i;
            continue;
        }
        if (c == u'[') {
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

QString normaliseFreeXlDate(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(\\d{4})-(\\d{1,2})-(\\d{1,2}))?\\s*(?:(\\d{1,2}):(\\d{1,2}):(\\d{1,2}))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return text;
    const bool hasDate = !m.captured(1).isEmpty();
    const bool hasTime = !m.captured(4).isEmpty();
    int hh = hasTime ? m.captured(4).toInt() : 0;
    const int mi = hasTime ? m.captured(5).toInt() : 0;
    const int ss = hasTime ? m.captured(6).toInt() : 0;
    int extraDays = 0;
    if (hh >= 24) {
        extraDays = hh / 24;
        hh %= 24;
    }
    const QTime time(hh, mi, ss);
    if (!hasDate) {
        return time.toString(QStringLiteral("HH:mm:ss"));
    }
    int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
    if (y == 1900 && mo == 2 && d == 29)
        d = 28; // Excel's fictitious day, as the workbook readers take it
    QDate date(y, mo, d);
    if (!date.isValid())
        return text;
    date = date.addDays(extraDays);
    return QDateTime(date, time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace tabulon::spreadsheet
