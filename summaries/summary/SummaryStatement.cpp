/*
 * Builds the summary statement as separate lines from an Input, and checks names against a table.
 * lines and resultColumns walk the same grouping columns and the same INT or FLOAT fields in the
 * same order. That is why resultColumns describes the select's columns one for one. tableColumns
 * and readItems query the database. firstUnknownColumn lets the caller refuse names before lines
 * writes them into the statement unquoted.
 */
#include "SummaryStatement.h"

#include "db/Query.h"
#include "db/SqlDialect.h"
#include "platform/TextUtil.h"
#include "summaries/conditions/TimeRange.h"

namespace SummaryStatement {

namespace {

bool isSummed(const QString& type)
{
    // The stored type is trimmed and upper-cased, so " int " counts. Only INT and FLOAT are
    // summed.
    const QString t = type.trimmed().toUpper();
    return t == QStringLiteral("INT") || t == QStringLiteral("FLOAT");
}

} // namespace

QStringList groupingColumns(const QString& grouping)
{
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", which firstUnknownColumn then reports
    // at position 1.
    QStringList names = grouping.split(QLatin1Char(','));
    for (QString& n : names)
        n = n.trimmed();
    return names;
}

QStringList lines(const SqlDialect& dialect, const Input& in)
{
    const QStringList groups = groupingColumns(in.grouping);
    // The names are rejoined without spaces: "发货方, 品名" gives "发货方,品名".
    const QString g = groups.join(QLatin1Char(','));
    QStringList summed;
    for (int k = 0; k < in.fieldNames.size() && k < in.fieldTypes.size(); ++k)
        if (isSummed(in.fieldTypes.at(k)))
            summed << in.fieldNames.at(k);
    QString sums;
    for (const QString& field : summed)
        sums += QLatin1Char(',') + dialect.roundedSum(field) + QStringLiteral(" as ") + field;
    const QString where = QStringLiteral("  where  (") + in.timeColumn + QStringLiteral("  between ")
                          + dialect.dateTimeLiteral(QDateTime(in.fromDate, in.fromTime)) + QStringLiteral(" and  ")
                          + dialect.dateTimeLiteral(QDateTime(in.toDate, in.toTime)) + QLatin1Char(')');
    // The total row selects one NULL per grouping column. Each column is ordered by the dialect's
    // descending form with nulls last, which puts that row at the end.
    QStringList nulls;
    QStringList order;
    for (const QString& column : groups) {
        nulls << QStringLiteral("Null");
        order << dialect.descendingNullsLast(column);
    }
    // Without a total from the groups, the groups and the total are two selects with the same
    // where clause, so the table is read twice.
    if (!dialect.summaryTotalFromGroups())
        return {
            QStringLiteral("select ") + g + sums + QStringLiteral(",count(*) as 个数  from ") + in.table,
            where,
            QStringLiteral("Group by ") + g,
            QStringLiteral("union select ") + nulls.join(QLatin1Char(',')) + sums + QStringLiteral(",count(*) as 个数  from ")
                + in.table,
            where,
            QStringLiteral("Order by ") + order.join(QLatin1Char(',')),
        };
    // The groups once, the total row summed from them: the table is read once.
    // Each group keeps its unrounded sums beside the rounded ones, so that the
    // total is rounded once, as a sum over every row would be.
    QString raw;
    QString shown;
    QString totals;
    for (int i = 0; i < summed.size(); ++i) {
        // The helper columns 汇总_0, 汇总_1, … carry each group's unrounded sum. Two groups of 0.004
        // each show 0.00, yet the total is rounded from 0.008.
        const QString column = QStringLiteral("汇总_%1").arg(i);
        raw += QStringLiteral(",sum(") + summed.at(i) + QStringLiteral(") as ") + column;
        shown += QLatin1Char(',') + summed.at(i);
        totals += QLatin1Char(',') + dialect.roundedSum(column) + QStringLiteral(" as ") + summed.at(i);
    }
    return {
        QStringLiteral("with  分组  as  (select ") + g + sums + raw + QStringLiteral(",count(*) as 个数  from ") + in.table,
        where,
        QStringLiteral("Group by ") + g + QLatin1Char(')'),
        QStringLiteral("select ") + g + shown + QStringLiteral(",个数  from  分组"),
        QStringLiteral("union all select ") + nulls.join(QLatin1Char(',')) + totals + QStringLiteral(",coalesce(sum(个数),0) as 个数  from  分组"),
        QStringLiteral("Order by ") + order.join(QLatin1Char(',')),
    };
}

QList<std::pair<QString, FieldType>> resultColumns(const Input& in)
{
    // Looks the name up among the fields without regard to case, and falls back to VarChar.
    auto typeOf = [&](const QString& name) {
        for (int k = 0; k < in.fieldNames.size() && k < in.fieldTypes.size(); ++k)
            if (in.fieldNames.at(k).compare(name, Qt::CaseInsensitive) == 0)
                return FieldTypes::match(in.fieldTypes.at(k));
        return FieldType::VarChar;
    };
    QList<std::pair<QString, FieldType>> out;
    for (const QString& column : groupingColumns(in.grouping))
        out.append({column, typeOf(column)});
    for (int k = 0; k < in.fieldNames.size() && k < in.fieldTypes.size(); ++k)
        if (isSummed(in.fieldTypes.at(k)))
            out.append({in.fieldNames.at(k), FieldTypes::match(in.fieldTypes.at(k))});
    out.append({QStringLiteral("个数"), FieldType::Int});
    return out;
}

QStringList tableColumns(const QString& connection, const QString& table)
{
    Query q(connection);
    // The condition 1=0 returns no rows, only the columns.
    q.setSql(QStringLiteral("select  *  from  ") + table + QStringLiteral("  where  1=0"));
    q.open();
    return q.columnNames();
}

QStringList readItems(const QString& connection, const SqlDialect& dialect, const QString& table)
{
    Query q(connection);
    // mid(3) drops the "Bd_" prefix, so the table Bd_发货 looks up the items stored for 发货.
    q.setSql({QStringLiteral("Select * From Bd_4设置汇总项目"),
              QStringLiteral("where  表格名称=") + dialect.textLiteral(table.mid(3)), QStringLiteral("order  by  编号")});
    q.open();
    QStringList items;
    for (q.first(); !q.eof(); q.next())
        items << q.text(QStringLiteral("汇总项目"));
    return items;
}

int firstUnknownColumn(const QStringList& names, const QStringList& columns)
{
    // Returns the position of the first name that fails either test: it is not a plain identifier,
    // or it is not among the columns.
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (!TextUtil::isPlainIdentifier(name, true) || !columns.contains(name, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace SummaryStatement
