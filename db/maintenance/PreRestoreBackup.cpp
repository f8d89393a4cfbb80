/*
 * Places and names the backups taken before a restore, takes one through the backend's own
 * DatabaseMaintenance, turns a journal's file name back into a path and prunes old files. take and
 * removeExpired both go through folder, and the stamp format and name pattern tie the names take
 * writes to the ones removeExpired reads back.
 */
#include "PreRestoreBackup.h"

#include "DatabaseMaintenance.h"
#include "db/DbError.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace PreRestoreBackup {

namespace {

// Used both to write names and to parse them back, so a written stamp parses to the same second.
const QString kStampFormat = QStringLiteral("yyyyMMdd-HHmmss");

const QRegularExpression& namePattern()
{
    // Group 1 is the stamp removeExpired parses; the optional "-n" suffix from take's collision
    // loop is ignored, so a "-2" file ages with its second.
    static const QRegularExpression name(QStringLiteral("^恢复前-(\\d{8}-\\d{6})(-\\d+)?\\.bak$"));
    return name;
}

} // namespace

QString folder(const QString& programDir)
{
    return AppPaths::SettingsLocation::of(programDir).stateFile(QStringLiteral("恢复前备份"));
}

QString fileNameFor(const QDateTime& at)
{
    return QStringLiteral("恢复前-") + at.toString(kStampFormat) + QStringLiteral(".bak");
}

QString take(const QString& connection, Backend backend, const QString& database, const QString& programDir,
             const QDateTime& now)
{
    const QString dir = folder(programDir);
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        throw DbError(QStringLiteral("恢复前备份的目录无法建立：%1").arg(QDir::toNativeSeparators(dir)));
    QString file = QDir(dir).absoluteFilePath(fileNameFor(now));
    // When the plain name exists, n = 2 gives the name with "-2" before ".bak", then "-3", and so
    // on until a free name is found.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = QDir(dir).absoluteFilePath(fileNameFor(now).replace(QStringLiteral(".bak"), QStringLiteral("-%1.bak").arg(n)));
    DatabaseMaintenance::forBackend(backend)->backup(connection, database, file);
    return file;
}

QString resolve(const QString& programDir, const QString& named)
{
    // Empty, absolute or backslash-containing names come back unchanged; only a bare name is
    // placed in the folder.
    if (named.isEmpty() || QFileInfo(named).isAbsolute() || named.contains(QLatin1Char('\\')))
        return named;
    return QDir(folder(programDir)).absoluteFilePath(named);
}

QStringList removeExpired(const QString& programDir, int keepDays, const QDateTime& now)
{
    QStringList removed;
    // Zero or a negative keepDays keeps everything, as does a missing folder below.
    if (keepDays <= 0)
        return removed;
    const QDir dir(folder(programDir));
    if (!dir.exists())
        return removed;
    const QDateTime limit = now.addDays(-keepDays);
    for (const QString& entry : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = namePattern().match(entry);
        if (!m.hasMatch())
            continue;
        const QDateTime stamp = QDateTime::fromString(m.captured(1), kStampFormat);
        // A matching name with an impossible stamp is invalid and skipped; a file that cannot be
        // removed is left out of the result.
        if (stamp.isValid() && stamp < limit && QFile::remove(dir.filePath(entry)))
            removed << dir.filePath(entry);
    }
    return removed;
}

} // namespace PreRestoreBackup
