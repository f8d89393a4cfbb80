/*
 * Reads and writes the six keys of one time-range section of an IniFile. read fills each missing
 * entry from its default, and TTotalFrm::FormClose writes the window's state back through write.
 */
#include "TimeRangeSettings.h"

#include "platform/IniFile.h"

TimeRangeSettings TimeRangeSettings::read(const IniFile& ini, const QString& section, const QTime& startDefault,
                                          const QTime& endDefault)
{
    // today and now are taken once, so both dates default to the same day and both times to the
    // same instant.
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    TimeRangeSettings s;
    s.value = ini.readInteger(section, QStringLiteral("Value"), 1);
    s.comboIndex = ini.readInteger(section, QStringLiteral("Combobox"), -1);
    s.startDate = ini.readDate(section, QStringLiteral("DT1"), today);
    // An invalid QTime, which is the default argument, means no default was given, so the current
    // time is used instead.
    s.startTime = ini.readTime(section, QStringLiteral("DT2"), startDefault.isValid() ? startDefault : now);
    s.endDate = ini.readDate(section, QStringLiteral("DT3"), today);
    s.endTime = ini.readTime(section, QStringLiteral("DT4"), endDefault.isValid() ? endDefault : now);
    return s;
}

void TimeRangeSettings::write(IniFile& ini, const QString& section, bool withValue) const
{
    // With withValue false, any Value key already in the section is left as it is.
    if (withValue)
        ini.writeInteger(section, QStringLiteral("Value"), value);
    ini.writeInteger(section, QStringLiteral("Combobox"), comboIndex);
    ini.writeDate(section, QStringLiteral("DT1"), startDate);
    ini.writeTime(section, QStringLiteral("DT2"), startTime);
    ini.writeDate(section, QStringLiteral("Dt3"), endDate);
    ini.writeTime(section, QStringLiteral("Dt4"), endTime);
}
