#include "RecordWrites.h"

#include "DbError.h"
#include "InputConversion.h"
#include "Query.h"
#include "SqlDialect.h"

namespace RecordWrites {

namespace {

// Parameter := the trimmed typed text, as the engine takes it for the field's
// type. A column without text leaves the parameter unset, which the statement refuses.
void bindTyped(Query& q, const QString& param, const SqlDialect& dialect, const TypedValue& v)
{
    if (!v.text)
        return;
    const InputValue in = dialect.convertInput(v.type, v.text->trimmed());
    if (!in.ok)
        throw DbError(in.error, q.sqlText());
    q.setParam(param, in.value);
}

} // namespace

void insert(const QString& connection, const SqlDialect& dialect, const QString& table, const QList<TypedValue>& values)
{
    QStringList names, params;
    for (int k = 0; k < values.size(); ++k) {
        names << values.at(k).column;
        params << QStringLiteral(":B") + QString::number(k);
    }
    Query q(connection);
    q.setSql(QStringLiteral("Insert Into ") + table + '(' + names.join(',') + QStringLiteral(") values  (")
             + params.join(',') + ')');
    for (int k = 0; k < values.size(); ++k)
        bindTyped(q, QStringLiteral("B") + QString::number(k), dialect, values.at(k));
    q.execSql();
}

void updateByKey(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& keyColumn,
                 qlonglong key, const QList<TypedValue>& values, const QDateTime& modifiedAt)
{
    QStringList sets;
    for (int k = 0; k < values.size(); ++k)
        sets << values.at(k).column + QStringLiteral("=:B") + QString::number(k + 1);
    Query q(connection);
    q.setSql(QStringList{QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(',')
                             + QStringLiteral(",修改日期=:xgrq"),
                         QStringLiteral("where  ") + keyColumn + '=' + QString::number(key)});
    for (int k = 0; k < values.size(); ++k)
        bindTyped(q, QStringLiteral("B") + QString::number(k + 1), dialect, values.at(k));
    // The stamp as the engine takes a date (on SQL Server a form no session language reads otherwise).
    q.setParam(QStringLiteral("xgrq"),
               dialect.convertInput(FieldType::DateTime, InputConversion::canonicalDateTime(modifiedAt)).value);
    q.execSql();
}

int deleteSet(const QString& connection, const QString& table, const QString& condition)
{
    Query q(connection);
    q.setSql(QStringList{QStringLiteral("delete from  ") + table, condition});
    return q.execSql();
}

} // namespace RecordWrites
