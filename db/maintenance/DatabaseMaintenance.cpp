/*
 * Picks the maintenance class for each engine, and gives engines without a check of their own a
 * checkBackup that always refuses, saying why.
 */
#include "DatabaseMaintenance.h"

#include "PostgresMaintenance.h"
#include "SqlServerMaintenance.h"
#include "SqliteMaintenance.h"
#include "db/DbError.h"

std::unique_ptr<DatabaseMaintenance> DatabaseMaintenance::forBackend(Backend backend)
{
    switch (backend) {
    case Backend::SqlServer: return std::make_unique<SqlServerMaintenance>();
    case Backend::Sqlite: return std::make_unique<SqliteMaintenance>();
    case Backend::Postgres: return std::make_unique<PostgresMaintenance>();
    }
    // Reached only for a Backend value outside the three cases.
    return nullptr;
}

void DatabaseMaintenance::checkBackup(const QString&, const QString&, const QString&) const
{
    throw DbError(QStringLiteral("这种数据库的备份文件由服务器在还原时检查"));
}
