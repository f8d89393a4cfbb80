/*
 * Lists the database's Bd_ data tables except the two system menu tables, and empties one of them.
 * The menu and user table tests compare the name after its three-character prefix, ignoring case.
 * emptyTable runs the delete and, for the user tables, the restoring of the delivered admin in one
 * transaction where the engine grants one, so either both take effect or neither does.
 */
#include "TableEmptying.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace TableEmptying {

namespace {

bool isMenuTable(const QString& name)
{
    for (const QString& menu : {QStringLiteral("2建立系统主菜单"), QStringLiteral("3建立系统子菜单")})
        if (name.compare(menu, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool holdsUsers(const QString& name)
{
    return name.compare(QStringLiteral("用户注册"), Qt::CaseInsensitive) == 0
           || name.compare(QStringLiteral("5用户菜单权限"), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList dataTables(const QString& connection, const SqlDialect& dialect)
{
    Query q(connection);
    q.setSql(dialect.listTablesLike(QStringLiteral("Bd_%")));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next()) {
        const QString name = q.text(QStringLiteral("Name"));
        // The first three characters (the prefix) are cut off before the menu test, so for example
        // "Bd_2建立系统主菜单" is left out.
        if (!isMenuTable(name.mid(3)))
            names << name;
    }
    return names;
}

void emptyTable(const QString& connection, const SqlDialect& dialect, const QString& table)
{
    // The name is checked before it is put into the statement text.
    if (!TextUtil::isPlainIdentifier(table, true))
        throw DbError(QStringLiteral("表格名称“%1”不能用于语句").arg(table));
    const QString name = table.mid(3);   // without "Bd_"
    if (isMenuTable(name))
        throw DbError(QStringLiteral("表格“%1”是系统菜单，不能初始化").arg(name));
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    // When no transaction can be started, the delete runs on its own and there is nothing to roll
    // back or commit.
    const bool inTransaction = db.transaction();
    try {
        Query::exec(connection, {dialect.deleteAllRows(table)});
        if (holdsUsers(name))
            DeliveredDatabase::restoreAdmin(connection, dialect);
    } catch (...) {
        // The rollback also undoes the delete when restoring admin failed, and the original error
        // is thrown on to the caller.
        if (inTransaction)
            db.rollback();
        throw;
    }
    if (inTransaction && !db.commit()) {
        // The commit's error text is taken before the rollback, so the reported reason is the
        // commit's own.
        const QString error = DbError::engineText(db.lastError());
        db.rollback();
        throw DbError(error);
    }
}

} // namespace TableEmptying
