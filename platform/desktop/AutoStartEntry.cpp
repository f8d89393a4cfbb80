/*
 * Manages one XDG autostart file for the program. path() resolves its location from
 * XDG_CONFIG_HOME. write() creates the directory and atomically replaces the file with a desktop
 * entry whose Exec line comes from execValue(). remove() and exists() act on the same path. No
 * state is kept: each call recomputes the path from the environment.
 */
#include "AutoStartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace AutoStartEntry {

QString path()
{
    QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // An unset or relative XDG_CONFIG_HOME falls back to ~/.config.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/DE_Voz.desktop");
}

QString execValue(const QString& programPath)
{
    // The argument quoting of the Exec key, then the escaping of a string value.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    // Second pass, for the escaping of a string value: every backslash, including those just
    // added, is doubled again, and % is doubled so it is not read as a field code. Example: a"b
    // becomes "a\\"b".
    quoted.replace('\\', QStringLiteral("\\\\"));
    quoted.replace('%', QStringLiteral("%%"));
    return quoted;
}

bool write(const QString& programPath, QString* error)
{
    const QString file = path();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        if (error)
            *error = QStringLiteral("无法创建目录 %1").arg(QFileInfo(file).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any old entry in place.
    QSaveFile out(file);
    const QByteArray text = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Name=DE_Voz\n"
                                           "Exec=%1\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(execValue(programPath))
                                .toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(file, out.errorString());
        return false;
    }
    return true;
}

void remove()
{
    QFile::remove(path());
}

bool exists()
{
    return QFileInfo::exists(path());
}

} // namespace AutoStartEntry
