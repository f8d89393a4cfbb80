#include "SqlServerDialect.h"

#include "platform/TextUtil.h"

#include <QRegularExpression>

SqlServerDialect::SqlServerDialect()
    : SqlDialect({QStringLiteral("int"), QStringLiteral("bit"), QStringLiteral("(编号  INT  IDENTITY Primary  Key,"),
                  {QStringLiteral("创建日期 DateTime Default  (getdate()) not  null,"),
                   QStringLiteral("修改日期 DateTime Default  (getdate()) not  null)")},
                  {}})
{
}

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

QString SqlServerDialect::restoreStatement(const QString& database, const QString& file) const
{
    return QStringLiteral("use master  restore  database ") + database + QStringLiteral(" from disk=")
           + TextUtil::sqlLiteral(file);
}

QString SqlServerDialect::backupHeaderStatement(const QString& file) const
{
    return QStringLiteral("restore  headeronly  from  disk=") + TextUtil::sqlLiteral(file);
}

QString SqlServerDialect::deleteAllRows(const QString& table) const
{
    return QStringLiteral("delete  ") + table;
}
