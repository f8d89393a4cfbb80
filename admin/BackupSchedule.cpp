/*
 * Installs or removes the per-user timer that runs the command-line program's scheduled backup. It
 * also keeps the login that the backup needs in a credentials file under the user's configuration
 * directory. apply sets the job's environment file to the same path that writeCredentials writes,
 * so both must agree on credentialsFile.
 */
#include "BackupSchedule.h"

#include "platform/AppPaths.h"
#include "platform/desktop/UserTimer.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace BackupSchedule {

namespace {

// A value of an environment file in double quotes, its special characters escaped.
QString quoted(const QString& value)
{
    QString v;
    for (const QChar c : value) {
        // A backslash goes before each ", \, $ and ` in the value, so the password p$1 is written
        // as TABULON_PASSWORD="p\$1".
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            v += QLatin1Char('\\');
        v += c;
    }
    return QLatin1Char('"') + v + QLatin1Char('"');
}

} // namespace

QString timerName()
{
    return QStringLiteral("tabulon-backup");
}

QString credentialsFile()
{
    return AppPaths::userConfigDir() + QStringLiteral("/backup.env");
}

bool hasCredentials()
{
    return QFile::exists(credentialsFile());
}

bool writeCredentials(const QString& user, const QString& password, QString* error)
{
    const QString file = credentialsFile();
    QDir().mkpath(AppPaths::userConfigDir());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // step leaves any earlier file as it was.
    QSaveFile out(file);
    // Only the user may read it, from its first byte on.
    const QByteArray text = (QStringLiteral("TABULON_USER=") + quoted(user) + QStringLiteral("\nTABULON_PASSWORD=")
                             + quoted(password) + QLatin1Char('\n'))
                                .toUtf8();
    // A short write counts as a failure too. commit is then never reached, and the error text
    // comes from the save file.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(text) != text.size() || !out.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(file, out.errorString());
        return false;
    }
    return true;
}

QString commandLine(const QString& appDir)
{
    return AppPaths::join(appDir, QStringLiteral("tabulon-cli"));
}

bool apply(const ScheduledBackup::Settings& settings, const QString& appDir, QString* error)
{
    // Turning the setting off only removes the timer; the credentials file stays where it is.
    if (!settings.enabled)
        return UserTimer::remove(timerName(), error);
    UserTimer::Job job;
    job.name = timerName();
    job.description = QStringLiteral("Tabulon 每日定时备份");
    job.command = {commandLine(appDir), QStringLiteral("backup"), QStringLiteral("--scheduled")};
    job.environmentFile = credentialsFile();
    job.at = settings.time;
    return UserTimer::install(job, error);
}

} // namespace BackupSchedule
