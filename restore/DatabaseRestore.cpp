/*
 * Checks that a backup file belongs to this system and then writes it over the open database, by a
 * path chosen per engine. restore() does the shared file check and dispatches: SQLite copies pages
 * from a read-only second connection with the sqlite3 backup API, PostgreSQL runs pg_restore twice
 * (once to list the archive, once to restore it), and SQL Server runs one statement on the open
 * connection. Every path reports failure as text, and an empty text means success.
 */
#include "DatabaseRestore.h"

#include "db/Query.h"
#include "platform/TextUtil.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <sqlite3.h>

namespace DatabaseRestore {

namespace {

// A table every database of this system holds; a backup without it is refused before anything is
// written.
const char kMarkerTable[] = "Bd_2建立系统主菜单";

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    // The handle is cast only when Qt reports it as a sqlite3 pointer; any other driver gives
    // null, which restoreSqlite turns into a failure.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.data());
}

QString restoreSqlite(const QString& connectionName, const QString& file)
{
    // A fresh uuid name keeps the check connection from clashing with any existing connection.
    const QString checkName = QStringLiteral("restore-check-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        QSqlDatabase backup = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName);
        backup.setDatabaseName(file);
        // Opened read-only, so the check cannot change the backup file.
        backup.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!backup.open()) {
            failure = QStringLiteral("备份文件无法打开");
        } else {
            QSqlQuery q(backup);
            // collate nocase matches the marker table whatever case its name has in the file.
            if (!q.exec(QStringLiteral("select count(*) from sqlite_master where type='table' and name=")
                        + TextUtil::sqlLiteral(QString::fromUtf8(kMarkerTable)) + QStringLiteral(" collate nocase"))
                || !q.next())
                failure = QStringLiteral("文件不是数据库备份");
            else if (q.value(0).toInt() == 0)
                failure = QStringLiteral("备份文件中没有本系统的表格");
            // The query is finished before the copy, so no statement stays open on the source.
            q.finish();
        }
        if (failure.isEmpty()) {
            sqlite3* source = sqliteHandle(backup);
            sqlite3* target = sqliteHandle(QSqlDatabase::database(connectionName, false));
            // The target's whole main database is the destination; init needs both handles and
            // gives null on failure, whose reason sqlite3_errmsg on the target then reports.
            sqlite3_backup* job = source && target ? sqlite3_backup_init(target, "main", source, "main") : nullptr;
            if (!job) {
                failure = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("数据库没有打开");
            } else {
                // -1 copies every page in one step, so SQLITE_DONE is the only success; a busy or
                // locked result counts as a failure.
                const int rc = sqlite3_backup_step(job, -1);
                sqlite3_backup_finish(job);
                if (rc != SQLITE_DONE)
                    failure = QString::fromUtf8(sqlite3_errstr(rc));
            }
        }
        // All QSqlDatabase copies for checkName end with this scope, before removeDatabase is
        // called, as Qt requires for a clean removal.
        backup.close();
    }
    QSqlDatabase::removeDatabase(checkName);
    return failure;
}

QString restorePostgres(const ConnectionSettings& s, const QString& file)
{
    const QString pgRestore = QStandardPaths::findExecutable(QStringLiteral("pg_restore"));
    if (pgRestore.isEmpty())
        return QStringLiteral("没有找到 pg_restore（请安装 PostgreSQL 客户端工具）");
    QProcess list;
    list.start(pgRestore, {QStringLiteral("--list"), file});
    // The listing may take up to two minutes; a run that times out or exits with an error is
    // treated as not a backup.
    list.waitForFinished(120000);
    if (list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return QStringLiteral("文件不是数据库备份");
    if (!QString::fromUtf8(list.readAllStandardOutput()).contains(QString::fromUtf8(kMarkerTable).toLower()))
        return QStringLiteral("备份文件中没有本系统的表格");

    QString host = s.server.trimmed();
    QString port;
    // An optional port follows the last colon, e.g. "db.local:5433" gives host "db.local" and port
    // "5433"; a colon at position 0 stays in the host.
    const int colon = host.lastIndexOf(':');
    if (colon > 0) {
        port = host.mid(colon + 1);
        host.truncate(colon);
    }
    // --clean with --if-exists drops existing objects first, --single-transaction makes the
    // replacement all-or-nothing, and --exit-on-error stops at the first error.
    QStringList args{QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                     QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("-d"), s.database};
    if (!host.isEmpty())
        args << QStringLiteral("-h") << host;
    if (!port.isEmpty())
        args << QStringLiteral("-p") << port;
    if (!s.user.isEmpty())
        args << QStringLiteral("-U") << s.user;
    args << file;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), s.password);   // never on the command line
    run.setProcessEnvironment(env);
    run.start(pgRestore, args);
    // No timeout here, since a restore may run long; on failure the text pg_restore wrote to
    // stderr is returned.
    if (!run.waitForFinished(-1) || run.exitCode() != 0)
        return QString::fromUtf8(run.readAllStandardError()).trimmed();
    return {};
}

} // namespace

QString sqlServerStatement(const QString& database, const QString& file)
{
    return QStringLiteral("use master  restore  database ") + database + QStringLiteral(" from disk=")
           + TextUtil::sqlLiteral(file);
}

QString restore(const ConnectionSettings& s, const QString& connectionName, const QString& backupFile)
{
    // SQL Server reads the path on the server itself, so only the other engines need the file to
    // exist here.
    if (!QFileInfo(backupFile).isFile() && s.backend != Backend::SqlServer)
        return QStringLiteral("备份文件不存在");
    switch (s.backend) {
    case Backend::Sqlite: return restoreSqlite(connectionName, backupFile);
    case Backend::Postgres: return restorePostgres(s, backupFile);
    case Backend::SqlServer:
        try {
            // A failure on the server arrives as DbError and becomes the returned text.
            Query::exec(connectionName, {sqlServerStatement(s.database, backupFile)});
        } catch (const DbError& e) {
            return e.message();
        }
        return {};
    }
    return {};
}

} // namespace DatabaseRestore
