/*
 * Converts between Backend values and their text names: of gives one canonical name per engine,
 * and parse accepts that name and some aliases.
 */
#include "Backend.h"

namespace BackendName {

QString of(Backend b)
{
    switch (b) {
    case Backend::SqlServer: return QStringLiteral("sqlserver");
    case Backend::Sqlite: return QStringLiteral("sqlite");
    case Backend::Postgres: return QStringLiteral("postgresql");
    }
    return {};
}

std::optional<Backend> parse(const QString& name)
{
    // Case and surrounding spaces are ignored, so " MSSQL " parses as SqlServer; an unknown name
    // gives nullopt.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("sqlserver") || n == QLatin1String("mssql"))
        return Backend::SqlServer;
    if (n == QLatin1String("sqlite"))
        return Backend::Sqlite;
    if (n == QLatin1String("postgresql") || n == QLatin1String("postgres") || n == QLatin1String("pg"))
        return Backend::Postgres;
    return std::nullopt;
}

} // namespace BackendName
