#include "TableEmptying.h"

#include "db/DbError.h"
#include "db/Query.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"

namespace TableEmptying {

QStringList dataTables(const QString& connection, const SqlDialect& dialect)
{
    Query q(connection);
    q.setSql(dialect.listTablesLike(QStringLiteral("Bd_%")));
    q.open();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.text(QStringLiteral("Name"));
    return names;
}

void emptyTable(const QString& connection, const SqlDialect& dialect, const QString& table)
{
    if (!TextUtil::isPlainIdentifier(table, true))
        throw DbError(QStringLiteral("表格名称“%1”不能用于语句").arg(table));
    Query::exec(connection, {dialect.deleteAllRows(table)});
}

} // namespace TableEmptying
