// The journal of undoable steps: a row kept as one JSON text, put back from
// it with its own 编号, and a row read under a lock for a guarded write.
#include "PostgresDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

namespace {

QString quoted(const QString& name)
{
    return '\'' + name + '\'';
}

QString joined(const QStringList& columns)
{
    return columns.join(QStringLiteral(", "));
}

} // namespace

// ---- SQLite: json_object over the stored values, json_extract back.

QString SqliteDialect::rowAsJson(const QStringList& columns) const
{
    QStringList pairs;
    for (const QString& c : columns)
        pairs << quoted(c) + QStringLiteral(", ") + c;
    return QStringLiteral("json_object(") + joined(pairs) + ')';
}

QList<QStringList> SqliteDialect::putBackJournalRows(const QString& table, const QStringList& columns,
                                                     const QString& journalRows) const
{
    QStringList values;
    for (const QString& c : columns)
        values << QStringLiteral("json_extract(j.内容, '$.\"%1\"')").arg(c);
    return {{QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + joined(columns) + ')',
             QStringLiteral("select  ") + joined(values) + QStringLiteral("  from  ") + journalRows + QStringLiteral("  j"),
             QStringLiteral("where  j.步骤 = :S  and  j.内容  is  not  null")}};
}

QString SqliteDialect::lockedRow(const QString& table, const QStringList& columns) const
{
    // A write transaction locks the whole file; the read needs no lock of its own.
    return QStringLiteral("select  ") + joined(columns) + QStringLiteral("  from  ") + table
           + QStringLiteral("  where  编号 = :A");
}

QString SqliteDialect::insertLock(const QString&) const
{
    return {};   // the first write of the transaction locks the file for other writers
}

QList<QStringList> SqliteDialect::restoreJournalValues(const QString& table, const QStringList& columns,
                                                       const QString& journalRows) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << QStringLiteral("%1 = (select  json_extract(j.内容, '$.\"%1\"')  from  %2  j  where  j.步骤 = :S  and  j.行号 = %3.编号)")
                    .arg(c, journalRows, table);
    return {{QStringLiteral("update  ") + table + QStringLiteral("  set  ") + joined(sets),
             QStringLiteral("where  编号  in  (select  行号  from  ") + journalRows + QStringLiteral("  where  步骤 = :S)")}};
}

// ---- PostgreSQL: json_build_object, and the table's own row type to read it back.

QString PostgresDialect::rowAsJson(const QStringList& columns) const
{
    QStringList pairs;
    for (const QString& c : columns)
        pairs << quoted(c) + QStringLiteral(", ") + c;
    return QStringLiteral("json_build_object(") + joined(pairs) + QStringLiteral(")::text");
}

QList<QStringList> PostgresDialect::putBackJournalRows(const QString& table, const QStringList& columns,
                                                       const QString& journalRows) const
{
    QStringList values;
    for (const QString& c : columns)
        values << QStringLiteral("r.") + c;
    return {{QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + joined(columns) + ')',
             QStringLiteral("select  ") + joined(values) + QStringLiteral("  from  ") + journalRows + QStringLiteral("  j"),
             QStringLiteral("cross  join  lateral  json_populate_record(null::") + table + QStringLiteral(", j.内容::json)  r"),
             QStringLiteral("where  j.步骤 = :S  and  j.内容  is  not  null")}};
}

QString PostgresDialect::lockedRow(const QString& table, const QStringList& columns) const
{
    return QStringLiteral("select  ") + joined(columns) + QStringLiteral("  from  ") + table
           + QStringLiteral("  where  编号 = :A  for  update");
}

QString PostgresDialect::insertLock(const QString& table) const
{
    return QStringLiteral("lock  table  ") + table + QStringLiteral("  in  exclusive  mode");
}

QList<QStringList> PostgresDialect::restoreJournalValues(const QString& table, const QStringList& columns,
                                                         const QString& journalRows) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = r.") + c;
    return {{QStringLiteral("update  ") + table + QStringLiteral("  set  ") + joined(sets),
             QStringLiteral("from  ") + journalRows + QStringLiteral("  j  cross  join  lateral  json_populate_record(null::")
                 + table + QStringLiteral(", j.内容::json)  r"),
             QStringLiteral("where  j.步骤 = :S  and  j.行号 = ") + table + QStringLiteral(".编号")}};
}

// ---- SQL Server: FOR JSON of the current row, JSON_VALUE back (the engine
// converts the texts into the columns' types), with the identity taken as given.

QString SqlServerDialect::rowAsJson(const QStringList& columns) const
{
    return QStringLiteral("(select  ") + joined(columns)
           + QStringLiteral("  for  json  path,  without_array_wrapper,  include_null_values)");
}

QList<QStringList> SqlServerDialect::putBackJournalRows(const QString& table, const QStringList& columns,
                                                        const QString& journalRows) const
{
    QStringList values;
    for (const QString& c : columns)
        values << QStringLiteral("JSON_VALUE(j.内容, N'$.\"%1\"')").arg(c);
    return {{QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" ON")},
            {QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + joined(columns) + ')',
             QStringLiteral("select  ") + joined(values) + QStringLiteral("  from  ") + journalRows + QStringLiteral("  j"),
             QStringLiteral("where  j.步骤 = :S  and  j.内容  is  not  null")},
            {QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" OFF")}};
}

QString SqlServerDialect::lockedRow(const QString& table, const QStringList& columns) const
{
    return QStringLiteral("select  ") + joined(columns) + QStringLiteral("  from  ") + table
           + QStringLiteral("  with  (updlock,  rowlock)  where  编号 = :A");
}

QString SqlServerDialect::insertLock(const QString& table) const
{
    return QStringLiteral("select  count(*)  from  ") + table + QStringLiteral("  with  (updlock,  holdlock,  tablock)");
}

QList<QStringList> SqlServerDialect::restoreJournalValues(const QString& table, const QStringList& columns,
                                                          const QString& journalRows) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << QStringLiteral("%1 = JSON_VALUE(j.内容, N'$.\"%1\"')").arg(c);
    return {{QStringLiteral("update  t  set  ") + joined(sets),
             QStringLiteral("from  ") + table + QStringLiteral("  t  join  ") + journalRows + QStringLiteral("  j  on  j.行号 = t.编号"),
             QStringLiteral("where  j.步骤 = :S")}};
}

QString SqlServerDialect::addColumn(const QString& table, const FieldDef& def) const
{
    QString line = columnLine(def).trimmed();
    if (line.endsWith(','))
        line.chop(1);
    return QStringLiteral("alter  table  ") + table + QStringLiteral("  add  ") + line;
}
