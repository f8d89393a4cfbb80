/*
 * Supplies SQLite's wording to the shared SQL dialect: fixed column types, catalog queries, the
 * column lines of a STRICT data table, and VACUUM for backup and shrink. Most methods return fixed
 * text with a quoted name or literal joined in. Input conversion and top-n rewriting go to shared
 * helpers.
 */
#include "SqliteDialect.h"

#include "InputConversion.h"
#include "SelectTop.h"
#include "platform/TextUtil.h"

// An autoincrement 编号 key opens the column list and two local-time text stamps close it.
SqliteDialect::SqliteDialect()
    : SqlDialect({QStringLiteral("INTEGER"), QStringLiteral("INTEGER"),
                  QStringLiteral("(编号  INTEGER  PRIMARY  KEY  AUTOINCREMENT,"),
                  {QStringLiteral("创建日期 TEXT NOT NULL DEFAULT (datetime('now','localtime')),"),
                   QStringLiteral("修改日期 TEXT NOT NULL DEFAULT (datetime('now','localtime')))")},
                  QStringLiteral(" STRICT")})
{
}

QString SqliteDialect::selectTop(const QString& statement) const
{
    return SelectTop::toLimit(statement);
}

QString SqliteDialect::listTablesLike(const QString& pattern) const
{
    // Only tables, matched by LIKE, in rowid order.
    return QStringLiteral("select  name  as  Name  from  sqlite_master  where  type='table'  and  name  like  ")
           + TextUtil::sqlLiteral(pattern) + QStringLiteral("  order  by  rowid");
}

QString SqliteDialect::tableExistsQuery() const
{
    // Views count too, and :A matches in any letter case.
    return QStringLiteral("select name as Name from sqlite_master where type in ('table','view') and name = :A collate nocase");
}

QString SqliteDialect::columnLine(const FieldDef& d) const
{
    const FieldType kind = d.kind();
    if (kind == FieldType::Unknown)
        return {};
    const QString& n = d.name;
    // Defaults to the stored form of an empty password.
    if (d.isPasswordColumn())
        return QStringLiteral("用户密码  TEXT  NOT NULL DEFAULT (%1) CHECK (length(用户密码) <= 50),")
            .arg(TextUtil::sqlLiteral(TextUtil::passwordDigest({})));
    if (d.isComputed())
        return n + QStringLiteral(" ANY GENERATED ALWAYS AS (") + d.formula + QStringLiteral(") VIRTUAL,");
    const QString nc = d.allowNull ? QStringLiteral(" NULL,") : QStringLiteral(" NOT NULL,");
    switch (kind) {
    case FieldType::VarChar:
    case FieldType::Image:
        // A width of ' 20' is trimmed, giving length(n) <= 20.
        return n + QStringLiteral(" TEXT CHECK (length(%1) <= %2) ").arg(n, d.width.trimmed()) + nc;
    case FieldType::Boolean:
        return n + QStringLiteral(" INTEGER DEFAULT 0 CHECK (%1 IN (0, 1)) ").arg(n) + nc;
    case FieldType::Int:
        return n + QStringLiteral(" INTEGER DEFAULT 0 CHECK (%1 BETWEEN -2147483648 AND 2147483647) ").arg(n) + nc;
    case FieldType::Float:
        return n + QStringLiteral(" REAL DEFAULT 0.0 ") + nc;
    case FieldType::DateTime:
        // Only text already in datetime()'s form passes; a bare date fails because datetime() adds
        // 00:00:00.
        return n + QStringLiteral(" TEXT CHECK (%1 IS NULL OR datetime(%1) = %1) ").arg(n) + nc;
    case FieldType::Unknown:
        break;
    }
    return {};
}

InputValue SqliteDialect::convertInput(FieldType type, const QString& text) const
{
    return InputConversion::convert(type, text);
}

QString SqliteDialect::backupStatement(const QString&, const QString& file) const
{
    // VACUUM INTO writes a copy of the open database to the file, so the database name is not
    // needed.
    return QStringLiteral("vacuum  into  ") + TextUtil::sqlLiteral(file);
}

QString SqliteDialect::shrinkStatement(const QString&) const
{
    return QStringLiteral("vacuum");
}
