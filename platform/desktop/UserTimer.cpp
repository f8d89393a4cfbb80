/*
 * Installs and removes a daily job as a pair of systemd user units. serviceText() and timerText()
 * render the unit files with values quoted and escaped for systemd. install() writes both through
 * QSaveFile, reloads the user manager and enables the timer; remove() reverses that. Every
 * systemctl call goes through runSystemctl(), which uses the function stored by setSystemctl()
 * when one is set and otherwise runs systemctl --user as a child process.
 */
#include "UserTimer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

namespace UserTimer {

namespace {

Systemctl& systemctlSlot()
{
    // A function-local static: one slot, shared by every call in the process and built on first
    // use.
    static Systemctl slot;
    return slot;
}

bool runSystemctl(const QStringList& arguments, QString* error)
{
    // A stored function replaces the real program entirely, including the error text.
    if (systemctlSlot())
        return systemctlSlot()(arguments, error);
    QProcess p;
    p.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!p.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("systemctl 无法启动：%1").arg(p.errorString());
        return false;
    }
    p.waitForFinished(60000);
    // Success depends on the exit status and code; on failure the trimmed standard error becomes
    // the reason.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("systemctl --user %1：%2")
                         .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

// One word of ExecStart: quoted, with the characters systemd reads specially escaped.
QString execWord(const QString& word)
{
    QString w = word;
    // Backslashes are doubled first, so the escapes added for quotes are not doubled again. % and
    // $ are doubled so systemd expands neither specifiers nor variables. Example: a%b$c becomes
    // "a%%b$$c".
    w.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    w.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    w.replace(QLatin1Char('%'), QStringLiteral("%%"));
    w.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + w + QLatin1Char('"');
}

// A value on one line of a unit file (descriptions, paths).
QString oneLine(const QString& text)
{
    QString t = text;
    // A line break would start a new key in the unit file, so it becomes a blank.
    t.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

bool writeUnit(const QString& path, const QString& text, QString* error)
{
    // The unit is replaced only on commit, so a failed write leaves any earlier unit in place.
    QSaveFile out(path);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(path, out.errorString());
        return false;
    }
    return true;
}

} // namespace

QString unitDirectory()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/systemd/user");
}

QString serviceText(const Job& job)
{
    QStringList words;
    for (const QString& w : job.command)
        words << execWord(w);
    QString text = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=oneshot\n").arg(oneLine(job.description));
    if (!job.environmentFile.isEmpty())
        text += QStringLiteral("EnvironmentFile=-%1\n").arg(oneLine(job.environmentFile));
    return text + QStringLiteral("ExecStart=%1\n").arg(words.join(QLatin1Char(' ')));
}

QString timerText(const Job& job)
{
    // Persistent=true runs a missed start after the next boot. Example: a time of 02:30 gives
    // OnCalendar=*-*-* 02:30:00.
    return QStringLiteral("[Unit]\nDescription=%1\n\n[Timer]\nOnCalendar=*-*-* %2\nPersistent=true\n\n"
                          "[Install]\nWantedBy=timers.target\n")
        .arg(oneLine(job.description), job.at.toString(QStringLiteral("HH:mm:ss")));
}

void setSystemctl(Systemctl systemctl)
{
    systemctlSlot() = std::move(systemctl);
}

bool install(const Job& job, QString* error)
{
    const QString dir = unitDirectory();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("无法创建目录 %1").arg(dir);
        return false;
    }
    // The steps run in order and stop at the first failure, which has set the error; units already
    // written stay on disk.
    return writeUnit(dir + '/' + job.name + QStringLiteral(".service"), serviceText(job), error)
           && writeUnit(dir + '/' + job.name + QStringLiteral(".timer"), timerText(job), error)
           && runSystemctl({QStringLiteral("daemon-reload")}, error)
           && runSystemctl({QStringLiteral("enable"), QStringLiteral("--now"), job.name + QStringLiteral(".timer")}, error);
}

bool remove(const QString& name, QString* error)
{
    // Nothing to do when the timer file is absent, so removing twice succeeds.
    if (!installed(name))
        return true;
    const QString dir = unitDirectory();
    // The units go even when the manager cannot be reached: nothing starts them at the next login.
    const bool stopped = runSystemctl({QStringLiteral("disable"), QStringLiteral("--now"), name + QStringLiteral(".timer")}, error);
    QFile::remove(dir + '/' + name + QStringLiteral(".timer"));
    QFile::remove(dir + '/' + name + QStringLiteral(".service"));
    // When disabling failed, its error is kept and the reload gets no error target. The result is
    // false if either step failed.
    return runSystemctl({QStringLiteral("daemon-reload")}, stopped ? error : nullptr) && stopped;
}

bool installed(const QString& name)
{
    return QFileInfo::exists(unitDirectory() + '/' + name + QStringLiteral(".timer"));
}

} // namespace UserTimer
