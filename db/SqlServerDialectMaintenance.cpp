// Backup, restore and shrink on SQL Server: the server reads and writes the
// files, so paths are paths on the server's machine.
#include "SqlServerDialect.h"

#include "Query.h"
#include "platform/TextUtil.h"

namespace {

void checkDatabaseName(const QString& database)
{
    if (!TextUtil::isPlainIdentifier(database, false))
        throw DbError(QStringLiteral("数据库名称“%1”不能用于语句").arg(database));
}

} // namespace

QString SqlServerDialect::restoreStatement(const QString& database, const QString& file) const
{
    return QStringLiteral("use master  restore  database ") + database + QStringLiteral(" from disk=")
           + TextUtil::sqlLiteral(file);
}

QString SqlServerDialect::backupHeaderStatement(const QString& file) const
{
    return QStringLiteral("restore  headeronly  from  disk=") + TextUtil::sqlLiteral(file);
}

void SqlServerDialect::backupDatabase(const QString& connection, const QString& database, const QString& file) const
{
    checkDatabaseName(database);
    Query::exec(connection, {backupStatement(database, file)});
    // The file must read back as a backup of this database.
    Query header(connection);
    header.setSql(backupHeaderStatement(file));
    header.open();
    if (header.isEmpty() || header.text(QStringLiteral("DatabaseName")).compare(database, Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("备份文件中没有数据库 %1 的备份").arg(database), header.sqlText());
}

void SqlServerDialect::restoreDatabase(const QString& connection, const QString& database, const QString& file) const
{
    // The server checks the file before it replaces anything, and refuses a
    // backup of another database.
    checkDatabaseName(database);
    Query::exec(connection, {restoreStatement(database, file)});
}

void SqlServerDialect::shrinkDatabase(const QString& connection, const QString& database) const
{
    checkDatabaseName(database);
    SqlDialect::shrinkDatabase(connection, database);
}

QString SqlServerDialect::deleteAllRows(const QString& table) const
{
    return QStringLiteral("delete  ") + table;
}
