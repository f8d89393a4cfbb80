#pragma once

#include <QString>

// Files beside the program. The system names them as the application
// directory followed by a name that begins with a backslash ("\Para.wdv",
// "\files\报表.fr3"); these helpers accept either separator.
namespace AppPaths {

// Directory of the running program, without a trailing separator.
QString programDir();

// dir + name, where name may start with "\" or "/" and use either separator.
QString join(const QString& dir, const QString& name);

// The user's own settings directory: $XDG_CONFIG_HOME/tabulon, or
// ~/.config/tabulon when the variable is unset or not an absolute path.
QString userConfigDir();

// Whether new files can be created in dir.
bool isWritableDir(const QString& dir);

// The files a user changes while working: Option.ini, ParaQry.ini, Para.wdv and
// the report files <name>.fr3 and <name>.xls directly beside the program (not
// the delivered templates under files\).
bool isSettingsFileName(const QString& name);

// Where the settings files of a program directory live. Where the user can
// write the program's directory (a build tree, a private copy) everything stays
// beside the program. In an installed directory the user cannot write, a
// settings file is looked up first in the user's settings directory, then
// beside the program, and new files and changes go to the user's directory.
// Every other file (pictures, templates, programs) is always beside the program.
class SettingsLocation {
public:
    SettingsLocation(const QString& programDir, const QString& userDir, bool programDirWritable);
    // For programDir as it is: userConfigDir() and the directory's write access
    // (a directory that does not exist keeps everything beside the program).
    static SettingsLocation of(const QString& programDir);

    const QString& programDir() const { return m_programDir; }
    const QString& userDir() const { return m_userDir; }
    // True when settings go to the user's directory.
    bool usesUserDir() const { return !m_programDirWritable; }

    // The existing file to read: the user's copy, else the one beside the
    // program. When there is neither, the path a first write would create.
    QString find(const QString& name) const;

    // The file to read and write. As find(), except that a settings file that
    // exists only beside the program is copied to the user's directory first,
    // so that changes land there and start from its contents. The user's
    // directory is created when a path in it is returned.
    QString file(const QString& name) const;

    // A file the program keeps for itself beside the settings (the lane
    // journal, the result of the last scheduled backup): in the user's
    // directory (created) where settings go there, else beside the program.
    QString stateFile(const QString& name) const;

private:
    QString m_programDir;
    QString m_userDir;
    bool m_programDirWritable;
};

} // namespace AppPaths
