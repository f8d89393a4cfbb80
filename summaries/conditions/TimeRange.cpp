/*
 * Builds the text and SQL forms of a time range on one column and the preset day ranges. condition
 * compares the two bounds through boundText, so bounds that differ only below a second count as
 * equal. It then takes the fragment's bounds from the dialect's literals, not from that text. The
 * presets are plain date arithmetic on the given day.
 */
#include "TimeRange.h"

#include "db/SqlDialect.h"
#include "platform/TextUtil.h"

namespace TimeRange {

QString boundText(const QDate& date, const QTime& time)
{
    return date.toString(dateFormat()) + ' ' + time.toString(timeFormat());
}

QString condition(const SqlDialect& dialect, const QString& column, const QDate& startDate, const QTime& startTime,
                  const QDate& endDate, const QTime& endTime)
{
    const QString start = boundText(startDate, startTime);
    const QString end = boundText(endDate, endTime);
    if (start == end)
        return {};
    // A column that is not a plain identifier is left out of the fragment.
    const QString name = TextUtil::isPlainIdentifier(column, false) ? column : QString();
    return QStringLiteral(" (") + name + QStringLiteral("  between ")
           + dialect.dateTimeLiteral(QDateTime(startDate, startTime)) + QStringLiteral(" and ")
           + dialect.dateTimeLiteral(QDateTime(endDate, endTime)) + ')';
}

Days week(const QDate& today)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. For a Wednesday (3) this adds -2 days,
    // giving that week's Monday.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    return {monday, monday.addDays(6)};
}

Days month(const QDate& today)
{
    const QDate first(today.year(), today.month(), 1);
    // Stepping a month on and then a day back gives the last day, for example 29 February for a
    // day in February 2024.
    return {first, first.addMonths(1).addDays(-1)};
}

Days quarter(const QDate& today)
{
    // Maps months 1 to 3 to 1, 4 to 6 to 4, and so on. For May (5), (5 - 1) / 3 * 3 + 1 gives 4.
    const int firstMonth = (today.month() - 1) / 3 * 3 + 1;
    const QDate first(today.year(), firstMonth, 1);
    return {first, first.addMonths(3).addDays(-1)};
}

Days year(const QDate& today)
{
    return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
}

} // namespace TimeRange
