#pragma once

#include <QSqlDatabase>

struct pg_conn;
struct sqlite3;

// The client library's handle behind an open connection, for what the Qt
// drivers do not offer (COPY, cancelling a statement, SQLite's own calls);
// nullptr when the connection is not open or uses another engine.
namespace EngineHandle {

pg_conn* postgres(const QSqlDatabase& db);
sqlite3* sqlite(const QSqlDatabase& db);

} // namespace EngineHandle
