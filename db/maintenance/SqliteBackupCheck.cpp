/*
 * Checks an SQLite schema, main or attached, through a SqliteFile, and counts the rows of its
 * tables. check stops at the first problem, in this order: the engine's integrity check, virtual
 * tables and uncountable tables, each of SqlDialect's system tables read in full, then every view.
 * Object names come from the schema's sqlite_master and are quoted with sqliteName before being
 * spliced into statements.
 */
#include "SqliteBackupCheck.h"

#include "db/SqlDialect.h"

namespace SqliteBackupCheck {

namespace {

QString master(const QString& schema)
{
    // The schema name is quoted, so an attached name holding spaces or quotes still resolves.
    return sqliteName(schema) + QStringLiteral(".sqlite_master");
}

// The schema's own objects of one type, the engine's internal tables left out.
QStringList objects(const SqliteFile& db, const QString& schema, const QString& type)
{
    QStringList names;
    // Names beginning "sqlite_" are the engine's own; rowid order keeps sqlite_master's own row
    // order.
    for (const QStringList& row : db.rows(QStringLiteral("select name from %1 where type = '%2'"
                                                         " and substr(name, 1, 7) <> 'sqlite_' order by rowid")
                                              .arg(master(schema), type)))
        names << row.value(0);
    return names;
}

} // namespace

void check(const SqliteFile& db, const QString& schema)
{
    const QString s = sqliteName(schema) + '.';
    QList<QStringList> problems;
    try {
        // The argument 20 caps the problems reported; a file that is not a database at all already
        // fails here, rethrown with the "not a sound database" prefix.
        problems = db.rows(QStringLiteral("pragma %1integrity_check(20)").arg(s));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("不是完好的数据库：") + e.message());
    }
    // A sound schema yields exactly one row, "ok"; otherwise at most the first three lines go into
    // the message.
    if (problems.size() != 1 || problems.first().value(0) != QLatin1String("ok")) {
        QStringList lines;
        for (const QStringList& p : problems.mid(0, 3))
            lines << p.value(0);
        throw DbError(QStringLiteral("数据库已损坏：") + lines.join(QStringLiteral("；")));
    }
    for (const QString& name : objects(db, schema, QStringLiteral("table"))) {
        // Virtual tables are refused outright, before any attempt to count their rows.
        if (db.scalar(QStringLiteral("select sql from %1 where type = 'table' and name = ?1").arg(master(schema)), name)
                .trimmed()
                .startsWith(QLatin1String("create virtual"), Qt::CaseInsensitive))
            throw DbError(QStringLiteral("有本系统不用的虚拟表 %1").arg(name));
        try {
            db.scalar(QStringLiteral("select count(*) from %1%2").arg(s, sqliteName(name)));
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("表格 %1 的行数无法统计：%2").arg(name, e.message()));
        }
    }
    // Matched without regard to case, and the stored spelling is what gets read, so a table
    // differing only in case still passes.
    for (const QString& table : SqlDialect::systemTables()) {
        const QString found = db.scalar(
            QStringLiteral("select name from %1 where type = 'table' and name = ?1 collate nocase").arg(master(schema)), table);
        if (found.isEmpty())
            throw DbError(QStringLiteral("没有本系统的表格 %1").arg(table));
        try {
            db.readAll(QStringLiteral("select * from %1%2").arg(s, sqliteName(found)));
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("表格 %1 无法读出：%2").arg(table, e.message()));
        }
    }
    // Every view must compile; the login's view is read through.
    bool loginView = false;
    for (const QString& view : objects(db, schema, QStringLiteral("view"))) {
        // VIEW11 is read to its last row; any other view is read to one row, enough to show it
        // compiles and runs.
        const bool login = view.compare(QLatin1String("VIEW11"), Qt::CaseInsensitive) == 0;
        loginView = loginView || login;
        try {
            db.readAll(QStringLiteral("select * from %1%2%3").arg(s, sqliteName(view), login ? QString() : QStringLiteral(" limit 1")));
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("视图 %1 无法使用：%2").arg(view, e.message()));
        }
    }
    // A schema whose views all work but include none named VIEW11 still fails here.
    if (!loginView)
        throw DbError(QStringLiteral("没有登录用的视图 VIEW11"));
}

QMap<QString, qint64> rowCounts(const SqliteFile& db, const QString& schema)
{
    QMap<QString, qint64> counts;
    // Uses the same table list as check, so the engine's internal tables are not counted; each
    // table takes its own count query.
    for (const QString& name : objects(db, schema, QStringLiteral("table")))
        counts.insert(name, db.scalar(QStringLiteral("select count(*) from %1.%2").arg(sqliteName(schema), sqliteName(name)))
                                .toLongLong());
    return counts;
}

} // namespace SqliteBackupCheck
