/*
 * Builds a select-distinct statement for one field of a table, runs it on the named connection and
 * returns the first column of each row as text, in the order the query delivers them.
 */
#include "DistinctValues.h"

#include "db/Query.h"

namespace DistinctValues {

QString statement(const QString& table, const QString& field)
{
    return QStringLiteral("select   distinct ") + field + QStringLiteral("  from ") + table;
}

QStringList read(const QString& connection, const QString& table, const QString& field)
{
    Query q(connection);
    q.setSql(statement(table, field));
    q.open();
    QStringList values;
    values.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next())
        values << q.text(0);
    return values;
}

} // namespace DistinctValues
