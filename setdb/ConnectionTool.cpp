/*
 * Holds the operations that need no window: finding the default Para.wdv, trying a connection, and
 * running a database creator that the executable registers at start-up. The creator lives in one
 * function-local static, so setDatabaseCreator replaces it for the whole process.
 */
#include "ConnectionTool.h"

#include "db/DbConnector.h"
#include "platform/AppPaths.h"

#include <QDir>

namespace ConnectionTool {

namespace {
DatabaseCreator& creator()
{
    static DatabaseCreator c;
    return c;
}
} // namespace

QString defaultParaPath()
{
    const QString mainProgramDir = QDir::cleanPath(AppPaths::programDir() + QStringLiteral("/.."));
    return AppPaths::SettingsLocation::of(mainProgramDir).file(QStringLiteral("\\Para.wdv"));
}

QString testConnection(const ConnectionSettings& s, const QString& appDir)
{
    // The test connection is opened under a fixed name and closed right after, whatever the
    // result, so a test leaves no connection open.
    const QString name = QStringLiteral("SetDataBaseConnection-test");
    const DbConnector::Result r = DbConnector::open(s, appDir, name);
    DbConnector::close(name);
    if (r.ok)
        return {};
    return r.errors.join(QStringLiteral("\n"));
}

void setDatabaseCreator(DatabaseCreator c)
{
    creator() = std::move(c);
}

QString createDeliveredDatabase(const ConnectionSettings& s, const QString& appDir)
{
    // With no creator registered, this returns an empty text, which callers read as success.
    if (!creator())
        return {};
    return creator()(s, appDir);
}

} // namespace ConnectionTool
