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

} // namespace AppPaths
