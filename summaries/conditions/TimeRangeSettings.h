#pragma once

#include <QDate>
#include <QString>
#include <QTime>

class IniFile;

// The last state of a time-range dialog in ParaQry.ini: section "时间条件" of
// the conditions dialog and "汇总条件" of the summary window share this form.
// Keys: Value (which column, the conditions dialog only), Combobox (index in
// the column list, -1 none), DT1 start date, DT2 start time, Dt3 end date, Dt4
// end time. Keys match without regard to case; a missing or unreadable value
// reads as its default (1, -1, today, the current time).
struct TimeRangeSettings {
    int value = 1;
    int comboIndex = -1;
    QDate startDate;
    QTime startTime;
    QDate endDate;
    QTime endTime;

    static QString conditionsSection() { return QStringLiteral("时间条件"); }
    static QString summarySection() { return QStringLiteral("汇总条件"); }

    // Missing times read as the given defaults (the current time when not given).
    static TimeRangeSettings read(const IniFile& ini, const QString& section, const QTime& startDefault = {},
                                  const QTime& endDefault = {});
    // Writes the keys; `withValue` false leaves Value out (the summary window has no choice of column).
    void write(IniFile& ini, const QString& section, bool withValue = true) const;
};
