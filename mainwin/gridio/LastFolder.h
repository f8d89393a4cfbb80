#pragma once

#include <QString>

// The folder the export and the import choosers open in: the one last used,
// kept in Option.ini (section "文件夹", keys "导出" and "导入") from one run
// of the program to the next; the home folder before the first use or when
// the folder is gone.
namespace LastFolder {

inline QString exportKey() { return QStringLiteral("导出"); }
inline QString importKey() { return QStringLiteral("导入"); }

QString read(const QString& optionIni, const QString& key);
// Keeps the folder of the chosen file; false with the reason when the
// settings file cannot be written.
bool remember(const QString& optionIni, const QString& key, const QString& chosenFile, QString* error = nullptr);

} // namespace LastFolder
