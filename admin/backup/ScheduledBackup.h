#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

class IniFile;
class TDM;

// The daily backup the administrator sets in 系统参数: a time of day, a folder
// and how many days backups are kept. Each run writes a new backup into the
// folder, reads it back and checks it, and only then removes the backups older
// than the days kept; its result is kept beside the settings, so that a failed
// run shows at the next start of the program. It runs from the command line
// (tabulon-cli backup --scheduled, started by a systemd user timer) and before
// the timed power-off. No widgets.
namespace ScheduledBackup {

// Option.ini, section "定时备份".
struct Settings {
    bool enabled = false;
    QTime time = QTime(2, 0, 0);
    QString folder;
    int keepDays = 7;
};
QString section();   // "定时备份"
Settings read(const IniFile& ini);
void write(IniFile& ini, const Settings& settings);

// "tabulon-yyyyMMdd-HHmmss.bak": the backups of the schedule, the only files
// in the folder it ever removes.
QString fileNameFor(const QDateTime& at);

struct Result {
    bool ok = false;
    QString file;          // the new backup
    QString error;         // why it failed
    QStringList removed;   // older backups removed after the new one was checked
};

// One run with the settings of the program's Option.ini; logs "数据备份" and
// records the result. progress gets a line for each step.
Result run(TDM& dm, const QString& operatorName, const QDateTime& now = QDateTime::currentDateTime(),
           const std::function<void(const QString&)>& progress = {});

// The result of the last run, as recorded beside the settings.
struct LastRun {
    bool known = false;
    QDateTime at;
    bool ok = false;
    QString error;
    bool shown = false;    // a failure was already shown at a start
};
LastRun lastRun(const QString& appDir);
void markShown(const QString& appDir);

} // namespace ScheduledBackup
