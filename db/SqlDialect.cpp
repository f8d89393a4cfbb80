/*
 * Gives the SQL texts that the dialect subclasses inherit unless they override them, returning
 * statements as lists of lines. The engine-specific words of a definition or data table come from
 * the DialectWords each subclass passes to the constructor, so the table layouts stay the same
 * across engines. makeDialect picks the subclass for a backend.
 */
#include "SqlDialect.h"
#include "PostgresDialect.h"
#include "SqlServerDialect.h"
#include "SqliteDialect.h"

#include "InputConversion.h"
#include "QueryShape.h"
#include "platform/TextUtil.h"

QStringList SqlDialect::dropTableIfExists(const QString& prefix, const QString& name) const
{
    return {QStringLiteral("drop  table  if  exists  ") + prefix + name};
}

// The ordinal and flag column types come from m_words, and every flag column defaults to 1.
QStringList SqlDialect::createDefinitionTable(const QString& name) const
{
    const QString& flag = m_words.flagType;
    return {QStringLiteral("Create  Table  Bsys_") + name,
            QStringLiteral("(编号  ") + m_words.ordinalType + ',',
            QStringLiteral("字段名称  Varchar(20) not null,"),
            QStringLiteral("字段类型  Varchar(12) not  null,"),
            QStringLiteral("字段宽度  Varchar(5) not null,"),
            QStringLiteral("小数位    Varchar(5) not null,"),
            QStringLiteral("允许为空  ") + flag + QStringLiteral(" default(1) not null,"),
            QStringLiteral("计算公式  Varchar(30) null,"),
            QStringLiteral("是否可见     ") + flag + QStringLiteral(" default(1) not null,"),
            QStringLiteral("是否汉字输入 ") + flag + QStringLiteral(" default(1))")};
}

// Lines come in this order: the create line, the key line, one line for each definition whose
// columnLine is non-empty, then the stamp lines. The tail is appended to the last line, after the
// closing parenthesis that the last stamp line carries.
QStringList SqlDialect::createDataTable(const QString& name, const QList<FieldDef>& defs) const
{
    QStringList lines;
    lines << QStringLiteral("create  table  Bd_") + name << m_words.keyLine;
    for (const FieldDef& def : defs) {
        const QString line = columnLine(def);
        if (!line.isEmpty())
            lines << line;
    }
    lines << m_words.stampLines;
    lines.last() += m_words.dataTableTail;
    return lines;
}

QStringList SqlDialect::dataTableIndexes(const QString& name) const
{
    // The %1 placeholder appears twice and both take the table name, so both the index name and
    // the table are derived from it.
    return {QStringLiteral("create  index  IX_Bd_%1_创建日期  on  Bd_%1 (创建日期)").arg(name)};
}

// Uses the engine's plain table count when QueryShape finds one. Otherwise it wraps the countable
// form of the select as a derived table named counted, for example "select count(*) from (select a
// from t) as counted".
QString SqlDialect::countOf(const QString& select) const
{
    const QueryShape shape = QueryShape::parse(select);
    const QString plain = shape.plainCount();
    if (!plain.isEmpty())
        return plain;   // the engine's own count of a table where it has one
    return QStringLiteral("select count(*) from (%1) as counted").arg(shape.countable());
}

// For example, rows 50 and offset 100 give " limit 50 offset 100". An offset of 0 or less leaves
// the offset out, and the ordered flag plays no part here.
QString SqlDialect::windowClause(int rows, int offset, bool) const
{
    QString out = QStringLiteral(" limit %1").arg(rows);
    if (offset > 0)
        out += QStringLiteral(" offset %1").arg(offset);
    return out;
}

// A text that converts is quoted in its stored form. One that does not is quoted as typed, and the
// reason is written to error only when a pointer is given.
QString SqlDialect::comparisonLiteral(FieldType type, const QString& text, QString* error) const
{
    const InputValue v = convertInput(type, text);
    if (!v.ok) {
        if (error)
            *error = v.error;
        return textLiteral(text);
    }
    return textLiteral(v.value.toString());
}

QString SqlDialect::textLiteral(const QString& text) const
{
    return TextUtil::sqlLiteral(text);
}

QString SqlDialect::dateTimeLiteral(const QDateTime& moment) const
{
    return TextUtil::sqlLiteral(InputConversion::canonicalDateTime(moment));
}

// Only a leading digit brings double quotes, and the length is not limited here.
QString SqlDialect::objectName(const QString& name) const
{
    if (!name.isEmpty() && name.at(0).isDigit())
        return '"' + name + '"';
    return name;
}

QString SqlDialect::roundedSum(const QString& column) const
{
    return QStringLiteral("round(sum(") + column + QStringLiteral("),2)");
}

QString SqlDialect::descendingNullsLast(const QString& column) const
{
    // NULL sorts below every value here, so it comes last in descending order.
    return column + QStringLiteral(" desc");
}

QString SqlDialect::deleteAllRows(const QString& table) const
{
    return QStringLiteral("delete  from  ") + table;
}

// Built once on the first call and handed out by reference afterwards.
const QStringList& SqlDialect::systemTables()
{
    static const QStringList tables{QStringLiteral("Bd_2建立系统主菜单"), QStringLiteral("Bd_3建立系统子菜单"),
                                    QStringLiteral("Bd_系统日志"), QStringLiteral("Bd_用户注册")};
    return tables;
}

// Returns null only for a Backend value outside the three cases.
std::unique_ptr<SqlDialect> makeDialect(Backend backend)
{
    switch (backend) {
    case Backend::SqlServer: return std::make_unique<SqlServerDialect>();
    case Backend::Sqlite: return std::make_unique<SqliteDialect>();
    case Backend::Postgres: return std::make_unique<PostgresDialect>();
    }
    return nullptr;
}
