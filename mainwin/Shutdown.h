#pragma once

#include <QTime>

class TMainForm;

// The daily power-off of the main window's timer.
namespace TimedShutdown {

// The set time has come: the two times of day agree to the second.
bool isDue(const QTime& now, const QTime& shutdownTime);

// The power-off part of one timer tick at the time of day `now`: at the set
// second the main window is closed (it asks its exit question); only when it
// did close is the computer asked to power off, after the daily backup when
// that is set in 系统参数.
void tick(TMainForm& form, const QTime& now);

} // namespace TimedShutdown
