#pragma once

#include <QString>
#include <QStringList>

class SqlDialect;

// The statements of 初始化数据库: which data tables there are, and emptying one.
namespace TableEmptying {

// The data tables (Bd_...), in the engine's order (throws DbError).
QStringList dataTables(const QString& connection, const SqlDialect& dialect);
// Deletes every row of BD_<name>; a name that is not a plain identifier is refused (throws DbError).
void emptyTable(const QString& connection, const SqlDialect& dialect, const QString& name);

} // namespace TableEmptying
