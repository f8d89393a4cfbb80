#include "EngineHandle.h"

#include <QSqlDriver>
#include <QVariant>

namespace EngineHandle {

namespace {

// The driver's handle when its type has one of the names given. The PostgreSQL
// driver's type is named after the structure (pg_conn*) rather than after libpq's
// name for it (PGconn*); both are taken.
void* handleOf(const QSqlDatabase& db, std::initializer_list<const char*> typeNames)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid())
        return nullptr;
    for (const char* name : typeNames)
        if (qstrcmp(h.typeName(), name) == 0)
            return *static_cast<void* const*>(h.constData());
    return nullptr;
}

} // namespace

pg_conn* postgres(const QSqlDatabase& db)
{
    return static_cast<pg_conn*>(handleOf(db, {"pg_conn*", "PGconn*"}));
}

sqlite3* sqlite(const QSqlDatabase& db)
{
    return static_cast<sqlite3*>(handleOf(db, {"sqlite3*"}));
}

} // namespace EngineHandle
