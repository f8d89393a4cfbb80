#include "SqlServerDialect.h"

#include "platform/TextUtil.h"

#include <QRegularExpression>

QStringList SqlServerDialect::dropTableIfExists(const QString& prefix, const QString& name) const
{
    return {QStringLiteral("IF EXISTS(SELECT name"),
            QStringLiteral(" FROM \t sysobjects"),
            QStringLiteral("WHERE  name=") + TextUtil::sqlLiteral(prefix + name) + ')',
            QStringLiteral("drop  table ") + prefix + name};
}

QString SqlServerDialect::listTablesLike(const QString& pattern) const
{
    return QStringLiteral("Select  Name   From   Sysobjects   where   Name like ") + TextUtil::sqlLiteral(pattern);
}

QString SqlServerDialect::tableExistsQuery() const
{
    return QStringLiteral("select name as Name from sysobjects where name = :A");
}

QStringList SqlServerDialect::createDefinitionTable(const QString& name) const
{
    return {QStringLiteral("Create  Table  Bsys_") + name,
            QStringLiteral("(编号  int,"),
            QStringLiteral("字段名称  Varchar(20) not null,"),
            QStringLiteral("字段类型  Varchar(12) not  null,"),
            QStringLiteral("字段宽度  Varchar(5) not null,"),
            QStringLiteral("小数位    Varchar(5) not null,"),
            QStringLiteral("允许为空  bit default(1) not null,"),
            QStringLiteral("计算公式  Varchar(30) null,"),
            QStringLiteral("是否可见     bit default(1) not null,"),
            QStringLiteral("是否汉字输入 bit default(1))")};
}

QString SqlServerDialect::createDataTableHead(const QString& name) const
{
    return QStringLiteral("create  table  Bd_") + name;
}

QString SqlServerDialect::keyLine() const
{
    return QStringLiteral("(编号  INT  IDENTITY Primary  Key,");
}

QStringList SqlServerDialect::stampLines() const
{
    return {QStringLiteral("创建日期 DateTime Default  (getdate()) not  null,"),
            QStringLiteral("修改日期 DateTime Default  (getdate()) not  null)")};
}

QString SqlServerDialect::columnLine(const FieldDef& d) const
{
    const FieldType kind = d.kind();
    if (kind == FieldType::Unknown)
        return {};
    if (d.isPasswordColumn())
        return QStringLiteral("用户密码  Varchar(50) Default  (") + TextUtil::sqlLiteral(TextUtil::passwordDigest({}))
               + QStringLiteral(") not  null,");
    if (d.isComputed())
        return d.name + QStringLiteral(" as ") + d.formula + ',';
    const QString nc = d.allowNull ? QStringLiteral(" NULL,") : QStringLiteral(" NOT NULL,");
    switch (kind) {
    case FieldType::VarChar: return d.name + ' ' + d.type + '(' + d.width + QStringLiteral(")  ") + nc;
    case FieldType::Image: return d.name + QStringLiteral(" Varchar ") + '(' + d.width + QStringLiteral(")  ") + nc;
    case FieldType::Boolean: return d.name + QStringLiteral(" bit Default (0) ") + nc;
    case FieldType::Int: return d.name + ' ' + d.type + QStringLiteral("  ") + QStringLiteral(" Default (0) ") + nc;
    case FieldType::Float: return d.name + ' ' + d.type + '(' + d.decimals + ')' + QStringLiteral(" Default (0.0) ") + nc;
    case FieldType::DateTime: return d.name + ' ' + d.type + QStringLiteral("  ") + nc;
    case FieldType::Unknown: break;
    }
    return {};
}

QString SqlServerDialect::countOf(const QString& select) const
{
    // A derived table may not carry ORDER BY without TOP; counting does not need it.
    static const QRegularExpression orderBy(QStringLiteral("\\s+order\\s+by\\s+[^()']*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString body = select;
    if (!QRegularExpression(QStringLiteral("^\\s*select\\s+top\\s"), QRegularExpression::CaseInsensitiveOption)
             .match(body)
             .hasMatch())
        body.remove(orderBy);
    return QStringLiteral("select count(*) from (%1) as counted").arg(body);
}

InputValue SqlServerDialect::convertInput(FieldType, const QString& text) const
{
    // The server converts the text itself and refuses what the column cannot take.
    return {true, text, {}};
}

QString SqlServerDialect::comparisonLiteral(FieldType, const QString& text, QString*) const
{
    // The server converts the quoted text to the column's type.
    return TextUtil::sqlLiteral(text);
}

QString SqlServerDialect::backupStatement(const QString& database, const QString& file) const
{
    return QStringLiteral("backup  database ") + database + QStringLiteral("  to  disk=") + TextUtil::sqlLiteral(file)
           + QStringLiteral("with  init");
}

QString SqlServerDialect::shrinkStatement(const QString& database) const
{
    return QStringLiteral("dbcc  shrinkdatabase(") + database + ')';
}
