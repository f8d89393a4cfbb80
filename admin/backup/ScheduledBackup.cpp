/*
 * Reads and writes the daily backup settings in Option.ini, runs one backup, and records each
 * run's outcome in BackupStatus.ini in the state location. run follows a fixed order: read the
 * settings, make the folder, back up, verify the file, remove the expired backups, write the log,
 * record the result. Because removal follows verification, a failed check never costs an older
 * backup. lastRun and markShown read that record and set its flag, so a failure is shown once at
 * start-up.
 */
#include "ScheduledBackup.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ScheduledBackup {

namespace {

const QString kStatusFile = QStringLiteral("BackupStatus.ini");
// Only names exactly of fileNameFor's form match, with an 8-digit date and a 6-digit time captured
// as the stamp. Any other file in the folder is never touched.
const QString kFilePattern = QStringLiteral("^tabulon-(\\d{8}-\\d{6})\\.bak$");
const QString kStampFormat = QStringLiteral("yyyyMMdd-HHmmss");

QString statusPath(const QString& appDir)
{
    return AppPaths::SettingsLocation::of(appDir).stateFile(kStatusFile);
}

void record(const QString& appDir, const QDateTime& at, const Result& r)
{
    IniFile ini(statusPath(appDir));
    ini.writeDateTime(section(), QStringLiteral("时间"), at);
    ini.writeString(section(), QStringLiteral("结果"), r.ok ? QStringLiteral("成功") : QStringLiteral("失败"));
    // Line breaks become spaces, so the reason stays on one line of the ini file.
    ini.writeString(section(), QStringLiteral("原因"), QString(r.error).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    ini.writeString(section(), QStringLiteral("文件"), r.file);
    // Each run clears the flag, so a new failure is shown even when an earlier one already was.
    ini.writeBool(section(), QStringLiteral("已提示"), false);
    ini.flush();
}

// The schedule's backups in the folder older than `keepDays` days before now.
QStringList expired(const QDir& folder, const QDateTime& now, int keepDays, const QString& keep)
{
    static const QRegularExpression name(kFilePattern);
    // The limit is exact to the second. With keepDays 7 and a run at 02:00, a backup stamped 02:00
    // seven days earlier minus one second is removed, and one stamped a second later stays.
    // keepDays below 1 counts as 1.
    const QDateTime limit = now.addDays(-qMax(1, keepDays));
    QStringList old;
    for (const QString& entry : folder.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (!m.hasMatch())
            continue;
        // A stamp that names no real moment, such as month 13, is invalid, and that file is kept.
        const QDateTime stamp = QDateTime::fromString(m.captured(1), kStampFormat);
        const QString path = folder.filePath(entry);
        // The new backup is always excluded, even if its stamp were older than the limit.
        if (stamp.isValid() && stamp < limit && QFileInfo(path).absoluteFilePath() != QFileInfo(keep).absoluteFilePath())
            old << path;
    }
    return old;
}

} // namespace

QString section()
{
    return QStringLiteral("定时备份");
}

Settings read(const IniFile& ini)
{
    Settings s;
    s.enabled = ini.readBool(section(), QStringLiteral("是否备份"), false);
    s.time = ini.readTime(section(), QStringLiteral("时间"), s.time);
    s.folder = ini.readString(section(), QStringLiteral("目录"));
    // Stored values below 1 are read as 1, so 0 or -3 keep one day. write clamps the same way.
    s.keepDays = qMax(1, ini.readInteger(section(), QStringLiteral("保留天数"), s.keepDays));
    return s;
}

void write(IniFile& ini, const Settings& s)
{
    ini.writeBool(section(), QStringLiteral("是否备份"), s.enabled);
    ini.writeTime(section(), QStringLiteral("时间"), s.time);
    ini.writeString(section(), QStringLiteral("目录"), s.folder);
    ini.writeInteger(section(), QStringLiteral("保留天数"), qMax(1, s.keepDays));
}

QString fileNameFor(const QDateTime& at)
{
    return QStringLiteral("tabulon-") + at.toString(kStampFormat) + QStringLiteral(".bak");
}

Result run(TDM& dm, const QString& operatorName, const QDateTime& now,
           const std::function<void(const QString&)>& progress)
{
    auto say = [&](const QString& line) {
        if (progress)
            progress(line);
    };
    Result r;
    // The settings are read afresh on each run, so changes made in 系统参数 apply to the next run.
    const Settings settings = read(IniFile(dm.appFile(QStringLiteral("\\Option.ini"))));
    const QString folder = settings.folder.trimmed();
    try {
        if (folder.isEmpty())
            throw DbError(QStringLiteral("没有设置定时备份的目录"));
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(folder))
            throw DbError(QStringLiteral("定时备份的目录无法建立：%1").arg(folder));
        r.file = QDir(folder).absoluteFilePath(fileNameFor(now));
        say(QStringLiteral("正在备份数据库到 %1").arg(r.file));
        dm.maintenance().backup(dm.connectionName(), dm.DatabaseName, r.file);
        say(QStringLiteral("正在检查备份文件"));
        try {
            dm.maintenance().verify(dm.connectionName(), dm.DatabaseName, r.file);
        } catch (const DbError&) {
            // A backup that does not read back is no backup: the older ones stay.
            QFile::remove(r.file);
            // The outer catch records this as a failed run, and the expiry step below is never
            // reached.
            throw;
        }
        for (const QString& old : expired(QDir(folder), now, settings.keepDays, r.file)) {
            // A file that cannot be removed is skipped silently and is not listed in removed.
            if (QFile::remove(old))
                r.removed << old;
        }
        // The operation log gets an entry only for a successful run.
        dm.WriteLog(operatorName, QStringLiteral("数据备份"), QString());
        r.ok = true;
    } catch (const DbError& e) {
        r.ok = false;
        r.error = e.message();
    }
    // Every run is recorded, whether it succeeded or failed, so lastRun always sees the latest
    // outcome.
    record(dm.AppDir, now, r);
    return r;
}

LastRun lastRun(const QString& appDir)
{
    const QString path = statusPath(appDir);
    LastRun last;
    if (!QFileInfo::exists(path))
        return last;
    const IniFile ini(path);
    // A file without a 结果 key counts as no known run.
    if (!ini.hasKey(section(), QStringLiteral("结果")))
        return last;
    last.known = true;
    last.at = ini.readDateTime(section(), QStringLiteral("时间"), QDateTime());
    last.ok = ini.readString(section(), QStringLiteral("结果")) == QStringLiteral("成功");
    last.error = ini.readString(section(), QStringLiteral("原因"));
    last.shown = ini.readBool(section(), QStringLiteral("已提示"), false);
    return last;
}

void markShown(const QString& appDir)
{
    IniFile ini(statusPath(appDir));
    ini.writeBool(section(), QStringLiteral("已提示"), true);
    ini.flush();
}

} // namespace ScheduledBackup
