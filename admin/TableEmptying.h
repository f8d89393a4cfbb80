#pragma once

#include <QString>
#include <QStringList>

class SqlDialect;

// The statements of 初始化数据库: which data tables there are, and emptying one.
namespace TableEmptying {

// The data tables (Bd_...) that may be emptied, in the engine's order: the
// menu tables are left out (throws DbError).
QStringList dataTables(const QString& connection, const SqlDialect& dialect);
// Deletes every row of a table listed by dataTables, spelt as the database
// spells it (the system's texts write "BD_" + caption here, which names
// nothing on a database that matches names by case); a name that is not a
// plain identifier, or a menu table, is refused (throws DbError). Emptying the
// users or their menu groups puts the delivered user admin back in the same
// transaction, so that someone can still log in.
void emptyTable(const QString& connection, const SqlDialect& dialect, const QString& table);

} // namespace TableEmptying
