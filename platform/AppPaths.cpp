/*
 * Works out where the program's files live: beside the running program, or in the user's
 * configuration directory for settings files when the program directory cannot be written. join
 * and isSettingsFileName first turn backslashes into slashes and strip leading separators, so
 * names such as "\Para.wdv" work. SettingsLocation::of decides once where settings go. find picks
 * the copy to read. file also copies a program-side settings file into the user's directory before
 * it is first changed. stateFile places the program's own files by the same rule.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppPaths {

namespace {

// A copy that nobody but its owner can read at any moment, not even while it is written.
bool copyPrivately(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    // NewOnly refuses a target that already exists, so an older file with other permissions is
    // never reused; the owner-only permissions are given when the file is created.
    if (!in.open(QIODevice::ReadOnly)
        || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray bytes = in.readAll();
    // A short write or failed flush removes the partial copy, so file() falls back to the
    // program's copy instead of leaving a truncated one.
    if (out.write(bytes) != bytes.size() || !out.flush()) {
        out.close();
        QFile::remove(to);
        return false;
    }
    return true;
}

} // namespace

QString programDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    // The size > 1 test stops at a lone "/", so the root directory keeps its separator.
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

QString join(const QString& dir, const QString& name)
{
    QString rel = name;
    rel.replace('\\', '/');
    // Leading separators are dropped before joining: dir "/opt/app/" with "\files\报表.fr3" gives
    // "/opt/app/files/报表.fr3".
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    QString base = dir;
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    return base + '/' + rel;
}

QString userConfigDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/tabulon"));
}

bool isWritableDir(const QString& dir)
{
    const QFileInfo info(dir);
    return info.isDir() && info.isWritable();
}

bool isSettingsFileName(const QString& name)
{
    QString rel = name;
    rel.replace('\\', '/');
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    // Once leading separators are stripped, an empty name or any name that still holds a
    // separator, such as "files/a.fr3", is not a settings file.
    if (rel.isEmpty() || rel.contains('/'))
        return false;
    const Qt::CaseSensitivity ci = Qt::CaseInsensitive;
    if (rel.compare(QLatin1String("Option.ini"), ci) == 0 || rel.compare(QLatin1String("ParaQry.ini"), ci) == 0
        || rel.compare(QLatin1String("Para.wdv"), ci) == 0)
        return true;
    // The size > 4 test refuses a bare ".fr3" or ".xls" that has no name before the extension.
    return rel.size() > 4 && (rel.endsWith(QLatin1String(".fr3"), ci) || rel.endsWith(QLatin1String(".xls"), ci));
}

SettingsLocation::SettingsLocation(const QString& programDir, const QString& userDir, bool programDirWritable)
    : m_programDir(programDir), m_userDir(userDir), m_programDirWritable(programDirWritable)
{
}

SettingsLocation SettingsLocation::of(const QString& programDir)
{
    // Only an existing directory that cannot be written sends settings elsewhere.
    const bool keepBeside = !QFileInfo(programDir).isDir() || isWritableDir(programDir);
    return SettingsLocation(programDir, userConfigDir(), keepBeside);
}

QString SettingsLocation::find(const QString& name) const
{
    const QString beside = join(m_programDir, name);
    if (!usesUserDir() || !isSettingsFileName(name))
        return beside;
    const QString own = join(m_userDir, name);
    // The user's copy wins when it exists. When neither copy exists, the user's path is returned
    // so that a first write lands there.
    if (QFileInfo::exists(own) || !QFileInfo::exists(beside))
        return own;
    return beside;
}

QString SettingsLocation::file(const QString& name) const
{
    const QString found = find(name);
    if (!usesUserDir() || !isSettingsFileName(name))
        return found;
    const QString own = join(m_userDir, name);
    // If the user's directory cannot be created, the path find chose is returned unchanged.
    if (!QDir().mkpath(m_userDir))
        return found;
    // find already returned the user's path, so there is nothing to copy.
    if (found == own)
        return own;
    // Only the program's copy exists: the user's copy starts from it. Para.wdv
    // holds the database password: its copy is readable by the user alone.
    const bool secret = QFileInfo(own).fileName().compare(QLatin1String("Para.wdv"), Qt::CaseInsensitive) == 0;
    if (secret)
        return copyPrivately(found, own) ? own : found;
    if (!QFile::copy(found, own))
        return found;
    // Owner read and write are added to whatever permissions the copy got, so the user can change
    // it.
    QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return own;
}

QString SettingsLocation::stateFile(const QString& name) const
{
    if (!usesUserDir())
        return join(m_programDir, name);
    QDir().mkpath(m_userDir);
    return join(m_userDir, name);
}

} // namespace AppPaths
