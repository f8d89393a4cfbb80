#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

// A daily job as a systemd user timer: <name>.service runs the command once,
// <name>.timer starts it every day at a time of day (and after a start of the
// computer when that time was missed), both in $XDG_CONFIG_HOME/systemd/user
// (~/.config/systemd/user by default), enabled through `systemctl --user`.
namespace UserTimer {

struct Job {
    QString name;             // file name of both units, without the suffix
    QString description;
    QStringList command;      // the program's full path, then its arguments
    QString environmentFile;  // variables for the command; may be missing when it runs
    QTime at;
};

QString unitDirectory();
QString serviceText(const Job& job);
QString timerText(const Job& job);

// Runs `systemctl --user` with the arguments; tests put a recorder in its place.
using Systemctl = std::function<bool(const QStringList& arguments, QString* error)>;
void setSystemctl(Systemctl systemctl);   // empty: the real program

// Writes both units, reloads the user's manager and enables and starts the
// timer. False with the reason when any step fails.
bool install(const Job& job, QString* error);
// Stops and disables the timer and removes both units; a timer that is not
// there is no failure.
bool remove(const QString& name, QString* error);
bool installed(const QString& name);

} // namespace UserTimer
