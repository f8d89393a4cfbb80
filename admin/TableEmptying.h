#pragma once

#include <QString>
#include <QStringList>

class SqlDialect;

// The statements of 初始化数据库: which data tables there are, and emptying one.
namespace TableEmptying {

// The data tables (Bd_...), in the engine's order (throws DbError).
QStringList dataTables(const QString& connection, const SqlDialect& dialect);
// Deletes every row of a table listed by dataTables, spelt as the database
// spells it (the system's texts write "BD_" + caption here, which names
// nothing on a database that matches names by case); a name that is not a
// plain identifier is refused (throws DbError).
void emptyTable(const QString& connection, const SqlDialect& dialect, const QString& table);

} // namespace TableEmptying
