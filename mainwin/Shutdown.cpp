#include "Shutdown.h"

#include "TMainForm.h"
#include "admin/backup/ScheduledBackup.h"
#include "app/TDM.h"
#include "platform/IniFile.h"
#include "platform/desktop/PowerService.h"

#include <QLabel>

namespace TimedShutdown {

bool isDue(const QTime& now, const QTime& shutdownTime)
{
    const QString format = QStringLiteral("HH:mm:ss");
    return now.isValid() && shutdownTime.isValid() && now.toString(format) == shutdownTime.toString(format);
}

void tick(TMainForm& form, const QTime& now)
{
    static bool asking = false;   // the exit question runs its own event loop, and the timer goes on
    if (asking || !form.ShutdownEnabled || !isDue(now, form.ShutdownTime))
        return;
    asking = true;
    const bool closed = form.close();
    asking = false;
    if (!closed)
        return;
    // The daily backup runs before the computer goes off; a failure is kept
    // for the next start, and the power-off goes on.
    TDM& dm = form.database();
    if (ScheduledBackup::read(IniFile(dm.appFile(QStringLiteral("\\Option.ini")))).enabled)
        ScheduledBackup::run(dm, form.session().OperatorName);
    PowerService::instance().powerOff();
}

} // namespace TimedShutdown

void TMainForm::Timer1Timer()
{
    // The slogan keeps scrolling; the tick only puts it back when something replaced it.
    const QString slogan = QStringLiteral("真诚 共赢 创新 精业");
    const QString padded = slogan + QStringLiteral("        ");
    const QString shown = m_marquee->text();
    if (shown.isEmpty() || !(padded + padded).contains(shown)) {
        m_marquee->setText(slogan);
        m_marqueeOffset = 0;
    }
    TimedShutdown::tick(*this, QTime::currentTime());
}
