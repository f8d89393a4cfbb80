#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class SqlDialect;

// A time range on one date column, as the conditions dialog and the summary
// window build it: its text forms, the preset ranges and the SQL fragment.
namespace TimeRange {

// The forms of a bound in a statement: 2008-04-07 00:00:00.
inline QString dateFormat() { return QStringLiteral("yyyy-MM-dd"); }
inline QString timeFormat() { return QStringLiteral("HH:mm:ss"); }
QString boundText(const QDate& date, const QTime& time);

// " (" + column + "  between '<start>' and '<end>')", the bounds as the
// dialect's date literals (which SQL Server reads alike under every session
// language); empty when both bounds are the same to the second. The column
// must be a plain identifier; anything else (none chosen) leaves it empty, and
// the statement that uses the fragment then fails at the database.
QString condition(const SqlDialect& dialect, const QString& column, const QDate& startDate, const QTime& startTime,
                  const QDate& endDate, const QTime& endTime);

// The day range of the presets for a given day.
struct Days {
    QDate start;
    QDate end;
};
Days week(const QDate& today);      // Monday to Sunday
Days month(const QDate& today);     // first to last day
Days quarter(const QDate& today);   // the calendar quarter
Days year(const QDate& today);      // 1 January to 31 December

// The times of day the presets set (all but the quarter).
inline QTime dayStart() { return QTime(0, 0, 0); }
inline QTime dayEnd() { return QTime(23, 59, 59); }

} // namespace TimeRange
