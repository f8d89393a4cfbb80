#pragma once

#include <QString>
#include <optional>

// The database engines the system runs on.
enum class Backend { SqlServer, Sqlite, Postgres };

namespace BackendName {
// "sqlserver", "sqlite", "postgresql" — the names Para.wdv and the command line use.
QString of(Backend b);
std::optional<Backend> parse(const QString& name);
}
