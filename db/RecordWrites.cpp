/*
 * Builds the record commands' insert, update and delete statements, binding each typed text as a
 * parameter after the dialect converts it for the field's type; passwords are bound as their
 * stored digest. saveLoaded and deleteLoaded wrap a one-row write in an UndoJournal transaction.
 * RowGuard checks the row first, the journal keeps its current contents, then the write runs, and
 * commit is reached only when all of these went through. deleteSet leaves the journaling to
 * UndoJournal::deleteRows.
 */
#include "RecordWrites.h"

#include "DbError.h"
#include "InputConversion.h"
#include "Query.h"
#include "SqlDialect.h"
#include "StoredPassword.h"
#include "journal/UndoJournal.h"

namespace RecordWrites {

namespace {

QString fieldProblem(const QString& column, const QString& reason)
{
    return QStringLiteral("字段“%1”：%2").arg(column, reason);
}

// Refuses an empty text for a field that must have a value, before anything runs.
void checkRequired(const QList<TypedValue>& values)
{
    // Password fields are not checked because their empty text has its own meaning in insert and
    // updateByKey. Columns without a box are not checked either. A text of only spaces counts as
    // empty.
    for (const TypedValue& v : values)
        if (v.required && !v.password && v.text && v.text->trimmed().isEmpty())
            throw DbError(fieldProblem(v.column, QStringLiteral("不允许为空，请输入它的值")));
}

// Parameter := the trimmed typed text, as the engine takes it for the field's
// type. A column without text leaves the parameter unset, which the statement refuses.
void bindTyped(Query& q, const QString& param, const QString& connection, const SqlDialect& dialect,
               const TypedValue& v)
{
    // The password digest is taken over the untrimmed text, while every other value is trimmed
    // before conversion. A conversion failure names the field and carries the statement text.
    if (!v.text)
        return;
    if (v.password) {
        q.setParam(param, StoredPassword::digestFor(connection, v.optionIni, *v.text));
        return;
    }
    const InputValue in = dialect.convertInput(v.type, v.text->trimmed());
    if (!in.ok)
        throw DbError(fieldProblem(v.column, in.error), q.sqlText());
    q.setParam(param, in.value);
}

bool keepsStoredValue(const TypedValue& v)
{
    // For these fields updateByKey leaves the column out of SET and binds nothing.
    return v.password && (!v.text || v.text->isEmpty());
}

// Keeps the row as it is now in a journal step of its own, inside the caller's transaction.
void journalRow(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                const QStringList& columns, const QString& operation, const QString& operatorName, const QString& note)
{
    const QString step = UndoJournal::beginStep(connection, operation, operatorName, table, note, columns);
    // The key is a qlonglong, so it goes into the condition as plain digits.
    UndoJournal::keepRows(connection, dialect, step, table, columns, QStringLiteral("where  编号=") + QString::number(key));
    UndoJournal::setRowCount(connection, step, 1);
}

} // namespace

void insert(const QString& connection, const SqlDialect& dialect, const QString& table, const QList<TypedValue>& values)
{
    checkRequired(values);
    QStringList names, params;
    // Parameter :B<k> belongs to values.at(k), so the column list and the parameter list keep the
    // same order.
    for (int k = 0; k < values.size(); ++k) {
        names << values.at(k).column;
        params << QStringLiteral(":B") + QString::number(k);
    }
    Query q(connection);
    q.setSql(QStringLiteral("Insert Into ") + table + '(' + names.join(',') + QStringLiteral(") values  (")
             + params.join(',') + ')');
    for (int k = 0; k < values.size(); ++k) {
        TypedValue v = values.at(k);
        if (v.password && !v.text)
            v.text = QString();   // no box: the empty password, as the column's default
        bindTyped(q, QStringLiteral("B") + QString::number(k), connection, dialect, v);
    }
    q.execSql();
}

int updateByKey(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& keyColumn,
                qlonglong key, const QList<TypedValue>& values, const QDateTime& modifiedAt)
{
    checkRequired(values);
    QStringList sets;
    // Numbering starts at B1 and follows position, so a kept password leaves a gap. For example,
    // values [name, empty password, age] give "name=:B1,age=:B3,修改日期=:xgrq".
    for (int k = 0; k < values.size(); ++k)
        if (!keepsStoredValue(values.at(k)))
            sets << values.at(k).column + QStringLiteral("=:B") + QString::number(k + 1);
    sets << QStringLiteral("修改日期=:xgrq");
    Query q(connection);
    q.setSql(QStringList{QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(','),
                         QStringLiteral("where  ") + keyColumn + '=' + QString::number(key)});
    for (int k = 0; k < values.size(); ++k)
        if (!keepsStoredValue(values.at(k)))
            bindTyped(q, QStringLiteral("B") + QString::number(k + 1), connection, dialect, values.at(k));
    // The stamp as the engine takes a date (on SQL Server a form no session language reads otherwise).
    q.setParam(QStringLiteral("xgrq"),
               dialect.convertInput(FieldType::DateTime, InputConversion::canonicalDateTime(modifiedAt)).value);
    return q.execSql();
}

GuardedWrite saveLoaded(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                        const QList<TypedValue>& values, const QDateTime& modifiedAt, const RowGuard::Loaded& loaded,
                        const QString& operatorName, bool overwrite)
{
    checkRequired(values);
    // The stored columns are read before the transaction opens. A row that is Gone, or Changed
    // without overwrite, returns before anything is journaled, with written false. The journal
    // step comes before the update so that it keeps the old contents. An update count other than 1
    // returns without reaching commit. after is read inside the transaction.
    const QStringList columns = UndoJournal::storedColumns(connection, dialect, table);
    UndoJournal::Transaction t(connection);
    const RowGuard::Outcome seen = RowGuard::check(connection, dialect, table, key, loaded);
    GuardedWrite out{seen.state, seen.current, seen.otherOperator, false, {}};
    if (seen.state == RowGuard::State::Gone || (seen.state == RowGuard::State::Changed && !overwrite))
        return out;
    // Who wrote the row, and what it held before: the next operator's question names them.
    journalRow(connection, dialect, table, key, columns, UndoJournal::saveOperation(), operatorName, QString());
    if (updateByKey(connection, dialect, table, QStringLiteral("编号"), key, values, modifiedAt) != 1)
        return out;
    out.after = RowGuard::read(connection, dialect, table, key, loaded.columns);
    t.commit();
    out.written = true;
    return out;
}

GuardedWrite deleteLoaded(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                          const RowGuard::Loaded& loaded, const QString& operatorName, bool overwrite)
{
    // The guard is the same as in saveLoaded, but there is no required check because no values are
    // written. Here the key is bound as a parameter.
    const QStringList columns = UndoJournal::storedColumns(connection, dialect, table);
    UndoJournal::Transaction t(connection);
    const RowGuard::Outcome seen = RowGuard::check(connection, dialect, table, key, loaded);
    GuardedWrite out{seen.state, seen.current, seen.otherOperator, false, {}};
    if (seen.state == RowGuard::State::Gone || (seen.state == RowGuard::State::Changed && !overwrite))
        return out;
    journalRow(connection, dialect, table, key, columns, QStringLiteral("删除"), operatorName,
               QStringLiteral("编号=") + QString::number(key));
    Query::exec(connection, {QStringLiteral("delete  from  ") + table + QStringLiteral("  where  编号=:A")},
                {{QStringLiteral(":A"), key}});
    t.commit();
    out.written = true;
    return out;
}

int deleteSet(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& condition,
              const QString& operatorName)
{
    // The trimmed condition becomes the journal step's note.
    return UndoJournal::deleteRows(connection, dialect, table, condition, QStringLiteral("删除集"), operatorName,
                                   condition.trimmed());
}

int countSet(const QString& connection, const QString& table, const QString& condition)
{
    Query q(connection);
    // The condition follows as the statement's second line. An empty result counts as 0.
    q.setSql(QStringList{QStringLiteral("select  count(*)  from  ") + table, condition});
    q.open();
    return q.isEmpty() ? 0 : q.value(0).toInt();
}

} // namespace RecordWrites
