#include "SqlServerMaintenance.h"

#include "db/Query.h"
#include "db/SqlServerDialect.h"
#include "platform/TextUtil.h"

namespace {

void checkDatabaseName(const QString& database)
{
    if (!TextUtil::isPlainIdentifier(database, false))
        throw DbError(QStringLiteral("数据库名称“%1”不能用于语句").arg(database));
}

} // namespace

namespace {

// The file must hold a backup of this database: the restore replaces the
// database without the server's own check of the name.
void checkBackupOf(const QString& connection, const QString& database, const QString& file)
{
    Query header(connection);
    header.setSql(SqlServerDialect().backupHeaderStatement(file));
    header.open();
    if (header.isEmpty() || header.text(QStringLiteral("DatabaseName")).compare(database, Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("备份文件中没有数据库 %1 的备份").arg(database), header.sqlText());
}

} // namespace

void SqlServerMaintenance::backup(const QString& connection, const QString& database, const QString& file) const
{
    checkDatabaseName(database);
    Query::exec(connection, {SqlServerDialect().backupStatement(database, file)});
    checkBackupOf(connection, database, file);
}

void SqlServerMaintenance::restore(const QString& connection, const QString& database, const QString& file) const
{
    checkDatabaseName(database);
    checkBackupOf(connection, database, file);
    Query::exec(connection, {SqlServerDialect().restoreStatement(database, file)});
}

QString SqlServerMaintenance::restoreNote() const
{
    return QStringLiteral("4、还原时直接覆盖现有数据库，最近一次备份以后的数据和尚未备份的事务日志都不再保留；"
                          "备份文件必须是本数据库的备份。");
}

void SqlServerMaintenance::shrink(const QString& connection, const QString& database) const
{
    checkDatabaseName(database);
    Query::exec(connection, {SqlServerDialect().shrinkStatement(database)});
}

void SqlServerMaintenance::verify(const QString& connection, const QString& database, const QString& file) const
{
    checkDatabaseName(database);
    checkBackupOf(connection, database, file);
    Query::exec(connection, {SqlServerDialect().verifyBackupStatement(file)});
}

QStringList SqlServerMaintenance::checkIntegrity(const QString& connection, const QString& database) const
{
    checkDatabaseName(database);
    // With no_infomsgs the server reports nothing but the errors it finds.
    try {
        Query::exec(connection, {SqlServerDialect().checkDatabaseStatement(database)});
    } catch (const DbError& e) {
        return {e.message()};
    }
    return {};
}

// The server keeps the database to itself while it restores (RESTORE refuses
// while other sessions use it); the sessions it lists are the programs present.
void SqlServerMaintenance::announcePresence(const QString&) const {}

void SqlServerMaintenance::withdrawPresence(const QString&) const {}

bool SqlServerMaintenance::othersPresent(const QString& connection) const
{
    Query q(connection);
    q.setSql(SqlServerDialect().otherSessionsStatement());
    q.open();
    return q.value(0).toInt() > 0;
}
