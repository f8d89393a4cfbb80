#include "DatabaseMaintenance.h"

#include "PostgresMaintenance.h"
#include "SqlServerMaintenance.h"
#include "SqliteMaintenance.h"

std::unique_ptr<DatabaseMaintenance> DatabaseMaintenance::forBackend(Backend backend)
{
    switch (backend) {
    case Backend::SqlServer: return std::make_unique<SqlServerMaintenance>();
    case Backend::Sqlite: return std::make_unique<SqliteMaintenance>();
    case Backend::Postgres: return std::make_unique<PostgresMaintenance>();
    }
    return nullptr;
}
