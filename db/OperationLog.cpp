/*
 * Writes one row to Bd_系统日志 through a fresh Query on the named connection, passing the three texts
 * as bound parameters rather than spliced into the SQL.
 */
#include "OperationLog.h"

#include "Query.h"

namespace OperationLog {

void write(const QString& connection, const QString& operatorName, const QString& operationType,
           const QString& recordText)
{
    Query logqry(connection);
    logqry.close();
    logqry.clearSql();
    logqry.addSql(QStringLiteral("insert  into  Bd_系统日志  (操作人,操作类型,原始记录) values (:A,:B,:C)"));
    // A null QString is bound as an empty text, so the column receives '' and never NULL.
    logqry.setParam(QStringLiteral("A"), operatorName.isNull() ? QStringLiteral("") : operatorName);
    logqry.setParam(QStringLiteral("B"), operationType.isNull() ? QStringLiteral("") : operationType);
    logqry.setParam(QStringLiteral("C"), recordText.isNull() ? QStringLiteral("") : recordText);
    logqry.execSql();
}

} // namespace OperationLog
