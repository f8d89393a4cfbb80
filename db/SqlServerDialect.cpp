/*
 * Gives SQL Server's T-SQL for the statements where it departs from the base dialect. It supplies
 * the table words for the base constructor, the sysobjects lookups, the column lines, OFFSET/FETCH
 * windows, N-prefixed literals and shortened object names. It also builds the backup, restore and
 * check statements. Typed input goes to the server as it is, except a convertible date, which is
 * recast into a form every session language reads alike.
 */
#include "SqlServerDialect.h"

#include "InputConversion.h"
#include "platform/TextUtil.h"

#include <QCryptographicHash>

#include <QRegularExpression>

// The words are: ordinal int, flag bit, an identity primary key, and two stamp columns defaulting
// to getdate(), with the second one closing the column list. There is no tail.
SqlServerDialect::SqlServerDialect()
    : SqlDialect({QStringLiteral("int"), QStringLiteral("bit"), QStringLiteral("(编号  INT  IDENTITY Primary  Key,"),
                  {QStringLiteral("创建日期 DateTime Default  (getdate()) not  null,"),
                   QStringLiteral("修改日期 DateTime Default  (getdate()) not  null)")},
                  {}})
{
}

// The name literal goes through textLiteral, so a name beyond ASCII gets the N prefix in the
// sysobjects check.
QStringList SqlServerDialect::dropTableIfExists(const QString& prefix, const QString& name) const
{
    return {QStringLiteral("IF EXISTS(SELECT name"),
            QStringLiteral(" FROM \t sysobjects"),
            QStringLiteral("WHERE  name=") + textLiteral(prefix + name) + ')',
            QStringLiteral("drop  table ") + prefix + name};
}

QString SqlServerDialect::listTablesLike(const QString& pattern) const
{
    return QStringLiteral("Select  Name   From   Sysobjects   where   Name like ") + textLiteral(pattern);
}

QString SqlServerDialect::tableExistsQuery() const
{
    return QStringLiteral("select name as Name from sysobjects where name = :A");
}

// Unknown types give an empty line, which createDataTable skips. The password column has a fixed
// name and type and defaults to the digest of an empty password. A computed field becomes "name as
// formula". Other fields end in NULL or NOT NULL according to allowNull.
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
    // Image fields are stored as Varchar of the field's width.
    case FieldType::Image: return d.name + QStringLiteral(" Varchar ") + '(' + d.width + QStringLiteral(")  ") + nc;
    case FieldType::Boolean: return d.name + QStringLiteral(" bit Default (0) ") + nc;
    case FieldType::Int: return d.name + ' ' + d.type + QStringLiteral("  ") + QStringLiteral(" Default (0) ") + nc;
    // The decimals, not the width, go inside the parentheses; for example decimals 2 gives "<name>
    // <type>(2) Default (0.0) NOT NULL," when nulls are not allowed.
    case FieldType::Float: return d.name + ' ' + d.type + '(' + d.decimals + ')' + QStringLiteral(" Default (0.0) ") + nc;
    case FieldType::DateTime: return d.name + ' ' + d.type + QStringLiteral("  ") + nc;
    case FieldType::Unknown: break;
    }
    return {};
}

// For example, rows 50, offset 100 and no ORDER BY give " order by (select null) offset 100 rows
// fetch next 50 rows only".
QString SqlServerDialect::windowClause(int rows, int offset, bool ordered) const
{
    // OFFSET ... FETCH needs an ORDER BY; a statement without one keeps its rows' order.
    return (ordered ? QString() : QStringLiteral(" order by (select null)"))
           + QStringLiteral(" offset %1 rows fetch next %2 rows only").arg(offset).arg(rows);
}

QString SqlServerDialect::textLiteral(const QString& text) const
{
    // Text within ASCII reads the same in every code page and keeps the system's own form.
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return 'N' + TextUtil::sqlLiteral(text);
    return TextUtil::sqlLiteral(text);
}

QString SqlServerDialect::dateTimeLiteral(const QDateTime& moment) const
{
    return TextUtil::sqlLiteral(moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
}

// A name over 128 characters becomes its first 119 characters, an underscore and 8 hex digits of
// the MD5 of the full name, so 119 + 1 + 8 = 128. Brackets are added after shortening and are not
// counted.
QString SqlServerDialect::objectName(const QString& name) const
{
    QString n = name;
    if (n.size() > 128) {
        // The start of the name stays readable; a digest of the whole keeps it one of a kind.
        const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
        n = n.left(119) + '_' + QString::fromLatin1(digest);
    }
    if (!n.isEmpty() && n.at(0).isDigit())
        return '[' + n + ']';
    return n;
}

InputValue SqlServerDialect::convertInput(FieldType type, const QString& text) const
{
    // The server converts the text itself and refuses what the column cannot
    // take. A date it would read by the session's language (year-day-month
    // under British or German) goes in the form every language reads alike.
    if (type == FieldType::DateTime && !text.trimmed().isEmpty()) {
        // Only a date that converts is recast, from "yyyy-MM-dd HH:mm:ss" into the T form. Any
        // other text, a blank date included, goes through as typed with ok set, leaving the
        // refusal to the server.
        const InputValue v = InputConversion::convert(type, text);
        if (v.ok)
            return {true, QDateTime::fromString(v.value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), {}};
    }
    return {true, text, {}};
}

// The error pointer is never written, since convertInput here always reports ok. Dates get a plain
// quoted literal without textLiteral's N check.
QString SqlServerDialect::comparisonLiteral(FieldType type, const QString& text, QString*) const
{
    // The server converts the quoted text to the column's type.
    const QString value = convertInput(type, text).value.toString();
    return type == FieldType::DateTime ? TextUtil::sqlLiteral(value) : textLiteral(value);
}

QString SqlServerDialect::backupStatement(const QString& database, const QString& file) const
{
    // The database name is placed unquoted, so it must be a plain identifier; the file path goes
    // through textLiteral.
    return QStringLiteral("backup  database ") + database + QStringLiteral("  to  disk=") + textLiteral(file)
           + QStringLiteral("with  init");
}

QString SqlServerDialect::shrinkStatement(const QString& database) const
{
    return QStringLiteral("dbcc  shrinkdatabase(") + database + ')';
}

QString SqlServerDialect::restoreStatement(const QString& database, const QString& file) const
{
    return QStringLiteral("use master  restore  database ") + database + QStringLiteral(" from disk=") + textLiteral(file)
           + QStringLiteral("  with  replace");
}

QString SqlServerDialect::backupHeaderStatement(const QString& file) const
{
    return QStringLiteral("restore  headeronly  from  disk=") + textLiteral(file);
}

QString SqlServerDialect::verifyBackupStatement(const QString& file) const
{
    return QStringLiteral("restore  verifyonly  from  disk=") + textLiteral(file);
}

QString SqlServerDialect::checkDatabaseStatement(const QString& database) const
{
    return QStringLiteral("dbcc  checkdb(") + database + QStringLiteral(")  with  no_infomsgs");
}

QString SqlServerDialect::otherSessionsStatement() const
{
    // This session is one of them.
    return QStringLiteral("select  count(*) - 1  as  n  from  sys.dm_exec_sessions  where  database_id = db_id()  and  "
                          "is_user_process = 1");
}

// Uses T-SQL's form of delete without FROM.
QString SqlServerDialect::deleteAllRows(const QString& table) const
{
    return QStringLiteral("delete  ") + table;
}
