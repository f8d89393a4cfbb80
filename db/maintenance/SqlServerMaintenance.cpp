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

void SqlServerMaintenance::backup(const QString& connection, const QString& database, const QString& file) const
{
    checkDatabaseName(database);
    const SqlServerDialect texts;
    Query::exec(connection, {texts.backupStatement(database, file)});
    // The file must read back as a backup of this database.
    Query header(connection);
    header.setSql(texts.backupHeaderStatement(file));
    header.open();
    if (header.isEmpty() || header.text(QStringLiteral("DatabaseName")).compare(database, Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("备份文件中没有数据库 %1 的备份").arg(database), header.sqlText());
}

void SqlServerMaintenance::restore(const QString& connection, const QString& database, const QString& file) const
{
    // The server checks the file before it replaces anything, and refuses a
    // backup of another database.
    checkDatabaseName(database);
    Query::exec(connection, {SqlServerDialect().restoreStatement(database, file)});
}

void SqlServerMaintenance::shrink(const QString& connection, const QString& database) const
{
    checkDatabaseName(database);
    Query::exec(connection, {SqlServerDialect().shrinkStatement(database)});
}
