#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace AppPaths {

QString programDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

QString join(const QString& dir, const QString& name)
{
    QString rel = name;
    rel.replace('\\', '/');
    while (rel.startsWith('/'))
        rel.remove(0, 1);
    QString base = dir;
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    return base + '/' + rel;
}

} // namespace AppPaths
