/*
 * Keeps the folder of the last chosen file in Option.ini under a per-chooser key. Reading falls
 * back to the home folder when nothing is kept or the folder no longer exists.
 */
#include "LastFolder.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace LastFolder {

namespace {
const QString kSection = QStringLiteral("文件夹");
}

QString read(const QString& optionIni, const QString& key)
{
    const QString folder = IniFile(optionIni).readString(kSection, key, QString());
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

bool remember(const QString& optionIni, const QString& key, const QString& chosenFile, QString* error)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    IniFile ini(optionIni);
    // An unchanged folder is neither written nor flushed, so it returns true without touching the
    // file.
    if (ini.readString(kSection, key, QString()) == folder)
        return true;
    ini.writeString(kSection, key, folder);
    return ini.flush(error);
}

} // namespace LastFolder
