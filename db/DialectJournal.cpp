// The journal of undoable steps: a row kept as one JSON text (in pieces where
// it is longer than a journal row holds), put back from it with its own 编号,
// and a row read under a lock for a guarded write.
#include "PostgresDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

#include <functional>

namespace {

QString quoted(const QString& name)
{
    return '\'' + name + '\'';
}

QString joined(const QStringList& columns)
{
    return columns.join(QStringLiteral(", "));
}

const QString kKeptColumns = QStringLiteral("  (步骤, 行号, 部分, 内容)");

// The rows of step :S that come back, whole again: (行号, 内容) as the derived
// table j, the pieces of each row joined in order by `concat`.
QString wholeRows(const QString& journalRows, int pieces, const std::function<QString(const QStringList&)>& concat)
{
    if (pieces <= 1)
        return QStringLiteral("(select  行号, 内容  from  ") + journalRows
               + QStringLiteral("  where  步骤 = :S  and  部分 = 0  and  内容  is  not  null)  j");
    QStringList parts{QStringLiteral("j0.内容")};
    QString joins;
    for (int k = 1; k < pieces; ++k) {
        const QString p = QStringLiteral("j") + QString::number(k);
        parts << p + QStringLiteral(".内容");
        joins += QStringLiteral("  left  join  %1  %2  on  %2.步骤 = j0.步骤  and  %2.行号 = j0.行号  and  %2.部分 = %3")
                     .arg(journalRows, p)
                     .arg(k);
    }
    return QStringLiteral("(select  j0.行号, ") + concat(parts) + QStringLiteral("  as  内容  from  ") + journalRows
           + QStringLiteral("  j0") + joins
           + QStringLiteral("  where  j0.步骤 = :S  and  j0.部分 = 0  and  j0.内容  is  not  null)  j");
}

// SQLite and PostgreSQL: a || b, a missing piece as nothing.
QString pipes(const QStringList& parts)
{
    QString out = parts.value(0);
    for (int k = 1; k < parts.size(); ++k)
        out += QStringLiteral(" || coalesce(") + parts.at(k) + QStringLiteral(", '')");
    return out;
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

SqlDialect::JournalKeep SqliteDialect::keepJournalRows(const QString& table, const QStringList& columns,
                                                       const QString& condition, const QString& journalRows) const
{
    // The write transaction holds the file from its first write on, so the
    // rows read by the passes for later pieces are those of the first.
    const QString length = QString::number(journalPieceLength());
    const QString into = QStringLiteral("insert  into  ") + journalRows + kKeptColumns;
    return {{into,
             QStringLiteral("select  :S, 编号, 0, substr(") + rowAsJson(columns) + QStringLiteral(", 1, ") + length
                 + QStringLiteral(")  from  ") + table,
             condition},
            {into,
             QStringLiteral("select  :S, 编号, :K, substr(") + rowAsJson(columns) + QStringLiteral(", :K * ") + length
                 + QStringLiteral(" + 1, ") + length + QStringLiteral(")  from  ") + table,
             QStringLiteral("where  编号  in  (select  行号  from  ") + journalRows
                 + QStringLiteral("  where  步骤 = :S  and  部分 = :K - 1  and  length(内容) = ") + length + ')'},
            true};
}

QList<QStringList> SqliteDialect::putBackJournalRows(const QString& table, const QStringList& columns,
                                                     const QString& journalRows, int pieces) const
{
    QStringList values;
    for (const QString& c : columns)
        values << QStringLiteral("json_extract(j.内容, '$.\"%1\"')").arg(c);
    return {{QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + joined(columns) + ')',
             QStringLiteral("select  ") + joined(values) + QStringLiteral("  from  ") + wholeRows(journalRows, pieces, pipes)}};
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
                                                       const QString& journalRows, int pieces) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << QStringLiteral("%1 = (select  json_extract(j.内容, '$.\"%1\"')  from  %2  where  j.行号 = %3.编号)")
                    .arg(c, wholeRows(journalRows, pieces, pipes), table);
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

SqlDialect::JournalKeep PostgresDialect::keepJournalRows(const QString& table, const QStringList& columns,
                                                         const QString& condition, const QString& journalRows) const
{
    // One statement, one snapshot: each row's text is made once (offset 0
    // keeps the planner from copying the expression into every piece) and
    // cut into as many pieces as it needs.
    const QString length = QString::number(journalPieceLength());
    return {{QStringLiteral("insert  into  ") + journalRows + kKeptColumns,
             QStringLiteral("select  :S, x.编号, p.k, substr(x.j, p.k * ") + length + QStringLiteral(" + 1, ") + length
                 + ')',
             QStringLiteral("from  (select  编号, ") + rowAsJson(columns) + QStringLiteral("  as  j  from  ") + table,
             condition,
             QStringLiteral("offset  0)  x  cross  join  lateral  generate_series(0, (length(x.j) - 1) / ") + length
                 + QStringLiteral(")  as  p(k)")},
            {},
            false};
}

QList<QStringList> PostgresDialect::putBackJournalRows(const QString& table, const QStringList& columns,
                                                       const QString& journalRows, int pieces) const
{
    QStringList values;
    for (const QString& c : columns)
        values << QStringLiteral("r.") + c;
    return {{QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + joined(columns) + ')',
             QStringLiteral("select  ") + joined(values) + QStringLiteral("  from  ") + wholeRows(journalRows, pieces, pipes),
             QStringLiteral("cross  join  lateral  json_populate_record(null::") + table + QStringLiteral(", j.内容::json)  r")}};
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
                                                         const QString& journalRows, int pieces) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = r.") + c;
    return {{QStringLiteral("update  ") + table + QStringLiteral("  set  ") + joined(sets),
             QStringLiteral("from  ") + wholeRows(journalRows, pieces, pipes)
                 + QStringLiteral("  cross  join  lateral  json_populate_record(null::") + table + QStringLiteral(", j.内容::json)  r"),
             QStringLiteral("where  j.行号 = ") + table + QStringLiteral(".编号")}};
}

// ---- SQL Server: FOR JSON of the current row, OPENJSON back (its values are
// nvarchar(max), where JSON_VALUE would give up beyond 4,000 characters; the
// engine converts the texts into the columns' types), with the identity taken as given.

namespace {

// concat() of texts no longer than 8,000 bytes stops there: the first is made nvarchar(max).
QString concatMax(const QStringList& parts)
{
    QStringList all = parts;
    all[0] = QStringLiteral("cast(") + parts.value(0) + QStringLiteral(" as nvarchar(max))");
    return QStringLiteral("concat(") + joined(all) + ')';
}

QString jsonValue(const QString& column)
{
    return QStringLiteral("(select  o.value  from  openjson(j.内容)  o  where  o.[key] = N'%1')").arg(column);
}

} // namespace

QString SqlServerDialect::rowAsJson(const QStringList& columns) const
{
    return QStringLiteral("(select  ") + joined(columns)
           + QStringLiteral("  for  json  path,  without_array_wrapper,  include_null_values)");
}

int SqlServerDialect::journalPieceLength() const
{
    // 内容 is varchar(8000): 8,000 bytes, four of them for a character at most.
    return 2000;
}

SqlDialect::JournalKeep SqlServerDialect::keepJournalRows(const QString& table, const QStringList& columns,
                                                          const QString& condition, const QString& journalRows) const
{
    // One statement: the numbers 0 … pieces - 1 are the keys of a JSON array of that many zeros.
    const QString length = QString::number(journalPieceLength());
    const QString piece = QStringLiteral("cast(p.[key] as int)");
    return {{QStringLiteral("insert  into  ") + journalRows + kKeptColumns,
             QStringLiteral("select  :S, x.编号, ") + piece + QStringLiteral(", substring(x.j, ") + piece + QStringLiteral(" * ")
                 + length + QStringLiteral(" + 1, ") + length + ')',
             QStringLiteral("from  (select  编号, ") + rowAsJson(columns) + QStringLiteral("  as  j  from  ") + table,
             condition,
             QStringLiteral(")  x  cross  apply  openjson(N'[' + replicate(N'0,', (len(x.j) - 1) / ") + length
                 + QStringLiteral(") + N'0]')  p")},
            {},
            false};
}

QList<QStringList> SqlServerDialect::putBackJournalRows(const QString& table, const QStringList& columns,
                                                        const QString& journalRows, int pieces) const
{
    QStringList values;
    for (const QString& c : columns)
        values << jsonValue(c);
    return {{QStringLiteral("SET IDENTITY_INSERT ") + table + QStringLiteral(" ON")},
            {QStringLiteral("insert  into  ") + table + QStringLiteral("  (") + joined(columns) + ')',
             QStringLiteral("select  ") + joined(values) + QStringLiteral("  from  ") + wholeRows(journalRows, pieces, concatMax)},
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
                                                          const QString& journalRows, int pieces) const
{
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = ") + jsonValue(c);
    return {{QStringLiteral("update  t  set  ") + joined(sets),
             QStringLiteral("from  ") + table + QStringLiteral("  t  join  ") + wholeRows(journalRows, pieces, concatMax)
                 + QStringLiteral("  on  j.行号 = t.编号")}};
}

QString SqlServerDialect::addColumn(const QString& table, const FieldDef& def) const
{
    QString line = columnLine(def).trimmed();
    if (line.endsWith(','))
        line.chop(1);
    return QStringLiteral("alter  table  ") + table + QStringLiteral("  add  ") + line;
}
