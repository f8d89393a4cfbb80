/*
 * Reports a failed scheduled backup once, at start. It reads the last run recorded for the
 * application folder, shows that run's time and error in a warning box, and then marks the run as
 * shown.
 */
#include "BackupFailureNotice.h"

#include "admin/backup/ScheduledBackup.h"
#include "app/TDM.h"
#include "app/host/AppHost.h"
#include "platform/ui/UiServices.h"

void ShowBackupFailure(AppHost& host)
{
    const QString appDir = host.database().AppDir;
    const ScheduledBackup::LastRun last = ScheduledBackup::lastRun(appDir);
    // Nothing is shown when no run is recorded, when the last run succeeded, or when its failure
    // was already shown.
    if (!last.known || last.ok || last.shown)
        return;
    ui().message(host.hostWindow(),
                 QStringLiteral("上次定时备份没有成功！\n\n时间：%1\n原因：%2")
                     .arg(last.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), last.error),
                 QStringLiteral("警告"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
    ScheduledBackup::markShown(appDir);
}
