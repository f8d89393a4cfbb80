// Backup and restore on PostgreSQL through the client tools: pg_dump writes a
// custom-format archive of the connection's schema, pg_restore reads it back.
// The password travels in the tools' environment, never on a command line.
#include "PostgresMaintenance.h"

#include "BackupPart.h"

#include "db/PostgresDialect.h"
#include "db/Query.h"
#include "platform/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>

// Where the open connection points, and the schema that holds the system.
struct PostgresMaintenance::PgTarget {
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString schema;
};

namespace {

using PgTarget = PostgresMaintenance::PgTarget;

PgTarget targetOf(const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有打开"));
    PgTarget t{db.hostName(), db.port(), db.userName(), db.password(), db.databaseName(), {}};
    Query q(connection);
    q.setSql(QStringLiteral("select current_schema() as s"));
    q.open();
    t.schema = q.text(0);
    if (!TextUtil::isPlainIdentifier(t.schema, false))
        throw DbError(QStringLiteral("模式名称“%1”不能用于备份").arg(t.schema));
    return t;
}

QString tool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw DbError(QStringLiteral("没有找到 %1（请安装 PostgreSQL 客户端工具）").arg(name));
    return path;
}

QStringList connectionArgs(const PgTarget& t)
{
    QStringList args;
    if (!t.host.isEmpty())
        args << QStringLiteral("--host=") + t.host;
    if (t.port > 0)
        args << QStringLiteral("--port=") + QString::number(t.port);
    if (!t.user.isEmpty())
        args << QStringLiteral("--username=") + t.user;
    return args << QStringLiteral("--no-password");
}

// Runs a client tool to its end; returns its output, throws its error text.
QString run(const QString& name, const QStringList& args, const PgTarget& t)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    if (!t.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), t.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    p.setProcessEnvironment(env);
    p.start(tool(name), args);
    if (!p.waitForStarted())
        throw DbError(QStringLiteral("%1 无法启动：%2").arg(name, p.errorString()));
    p.closeWriteChannel();
    // The windows keep painting (progress, status) while the tool works; the
    // user's clicks wait, so nothing starts in between.
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        throw DbError(err.isEmpty() ? QStringLiteral("%1 没有成功结束").arg(name) : err);
    }
    return out;
}

// The archive's table of contents, refused unless it is a backup of the
// system's tables in this schema.
QString checkedContents(const QString& file, const PgTarget& t)
{
    QString toc;
    try {
        toc = run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, t);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("文件不是数据库备份：") + e.message());
    }
    for (const QString& table : SqlDialect::systemTables()) {
        const QString entry = QStringLiteral(" TABLE ") + t.schema + ' ' + table.toLower() + ' ';
        if (!toc.contains(entry))
            throw DbError(QStringLiteral("备份文件中没有本系统的表格 %1").arg(table));
    }
    return toc;
}

// Drops every table, view and sequence of the schema (run inside the restore's
// transaction); sequences last, since a column's own goes with its table.
QString dropSchemaContents(const QString& schema)
{
    return QStringLiteral(
               "do $$ declare r record; begin "
               "for r in select c.relname, c.relkind from pg_class c join pg_namespace n on n.oid = c.relnamespace "
               "where n.nspname = %1 and c.relkind in ('r','p','v','m','S','f') "
               "order by c.relkind = 'S' loop "
               "execute format(case r.relkind when 'v' then 'drop view if exists %I.%I cascade' "
               "when 'm' then 'drop materialized view if exists %I.%I cascade' "
               "when 'S' then 'drop sequence if exists %I.%I cascade' "
               "when 'f' then 'drop foreign table if exists %I.%I cascade' "
               "else 'drop table if exists %I.%I cascade' end, %1, r.relname); "
               "end loop; end $$")
        .arg(TextUtil::sqlLiteral(schema));
}

// The presence lock of the connection's schema: an advisory lock that every
// program of the system holds shared while its connection is open; the server
// ends it with the session.
const QString kPresenceKey = QStringLiteral("hashtext('tabulon ' || current_schema())::bigint");

// Run as the last step of the restore's transaction: the system's tables and
// the login view are there, and every table of the schema can be read.
QString checkRestored(const QString& schema)
{
    QStringList tables;
    for (const QString& table : SqlDialect::systemTables())
        tables << TextUtil::sqlLiteral(table.toLower());
    return QStringLiteral(
               "do $$ declare r record; t text; n bigint; begin "
               "foreach t in array array[%2] loop "
               "if not exists (select 1 from pg_class c join pg_namespace s on s.oid = c.relnamespace "
               "where s.nspname = %1 and c.relname = t and c.relkind in ('r','p')) then "
               "raise exception '还原后的数据库中没有本系统的表格 %', t; end if; end loop; "
               "for r in select c.relname from pg_class c join pg_namespace s on s.oid = c.relnamespace "
               "where s.nspname = %1 and c.relkind in ('r','p','v','m') loop "
               "execute format('select count(*) from %I.%I', %1, r.relname) into n; end loop; "
               "execute format('select count(*) from %I.view11', %1) into n; "
               "end $$")
        .arg(TextUtil::sqlLiteral(schema), tables.join(','));
}

} // namespace

void PostgresMaintenance::backup(const QString& connection, const QString&, const QString& file) const
{
    const PgTarget t = targetOf(connection);
    const QFileInfo target(file);
    if (!target.absoluteDir().exists())
        throw DbError(QStringLiteral("目录不存在：%1").arg(target.absolutePath()));
    BackupPart::removeStale(target.absolutePath());
    // Written beside the target and moved over it once it proved sound.
    BackupPart part(target.absoluteFilePath());
    run(QStringLiteral("pg_dump"),
        QStringList{QStringLiteral("--format=custom"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                    QStringLiteral("--schema=\"%1\"").arg(t.schema), QStringLiteral("--file=") + part.path()}
            + connectionArgs(t) + QStringList{QStringLiteral("--dbname=") + t.database},
        t);
    checkedContents(part.path(), t);
    part.replaceTarget();
}

// The restore's script, written from a private copy of the chosen file into
// the work folder: what is checked is what is restored, and a damaged
// archive stops here, before anything changes.
QString PostgresMaintenance::restoreScript(const PgTarget& t, const QString& chosen, const QString& workDir)
{
    if (!QFileInfo(chosen).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(chosen));
    // Its absolute path cannot read as one of the tools' options.
    const QString file = workDir + QStringLiteral("/backup.dump");
    if (!QFile::copy(chosen, file))
        throw DbError(QStringLiteral("备份文件无法读取"), chosen);
    const QString toc = checkedContents(file, t);

    // The archive's objects without the schema itself, which stays.
    QStringList entries;
    for (const QString& line : toc.split('\n')) {
        static const QRegularExpression schemaEntry(QStringLiteral("^\\d+; \\d+ \\d+ (SCHEMA - |COMMENT - SCHEMA )"));
        if (!line.startsWith(';') && !line.trimmed().isEmpty() && !schemaEntry.match(line).hasMatch())
            entries << line;
    }
    const QString list = workDir + QStringLiteral("/contents.list");
    const QString script = workDir + QStringLiteral("/restore.sql");
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(entries.join('\n').toUtf8() + '\n') < 0)
        throw DbError(listFile.errorString(), list);
    listFile.close();
    run(QStringLiteral("pg_restore"),
        {QStringLiteral("--use-list=") + list, QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
         QStringLiteral("--file=") + script, file},
        t);
    return script;
}

void PostgresMaintenance::checkBackup(const QString& connection, const QString&, const QString& chosen) const
{
    const PgTarget t = targetOf(connection);
    QTemporaryDir work;
    if (!work.isValid())
        throw DbError(QStringLiteral("临时目录无法创建：") + work.errorString());
    restoreScript(t, chosen, work.path());
}

void PostgresMaintenance::restore(const QString& connection, const QString&, const QString& chosen) const
{
    const PgTarget t = targetOf(connection);
    QTemporaryDir work;
    if (!work.isValid())
        throw DbError(QStringLiteral("临时目录无法创建：") + work.errorString());
    const QString script = restoreScript(t, chosen, work.path());
    // One transaction: the old contents go and the archive's come, and the
    // result is checked before it commits; or nothing changes.
    run(QStringLiteral("psql"),
        QStringList{QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"), QStringLiteral("--set=ON_ERROR_STOP=1"),
                    QStringLiteral("--single-transaction"), QStringLiteral("--command=set local lock_timeout = '30s'"),
                    QStringLiteral("--command=") + dropSchemaContents(t.schema), QStringLiteral("--file=") + script,
                    QStringLiteral("--command=") + checkRestored(t.schema)}
            + connectionArgs(t) + QStringList{QStringLiteral("--dbname=") + t.database},
        t);
}

void PostgresMaintenance::shrink(const QString& connection, const QString& database) const
{
    Query::exec(connection, {PostgresDialect().shrinkStatement(database)});
}

void PostgresMaintenance::verify(const QString& connection, const QString&, const QString& chosen) const
{
    const QString file = QFileInfo(chosen).absoluteFilePath();
    const PgTarget t = targetOf(connection);
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(file));
    checkedContents(file, t);
    // The whole archive is read and decompressed into nothing: a damaged or
    // cut-off archive fails here.
    try {
        run(QStringLiteral("pg_restore"), {QStringLiteral("--file=/dev/null"), file}, t);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("备份文件已损坏：") + e.message());
    }
}

QStringList PostgresMaintenance::checkIntegrity(const QString& connection, const QString&) const
{
    // Every table of the schema is read to its end: a damaged page or a
    // missing file fails the read. The names come quoted from the server.
    Query tables(connection);
    tables.setSql(QStringLiteral("select format('%I.%I', n.nspname, c.relname) as t from pg_class c "
                                 "join pg_namespace n on n.oid = c.relnamespace "
                                 "where n.nspname = current_schema() and c.relkind in ('r','p','m') order by 1"));
    tables.open();
    QStringList problems;
    for (tables.first(); !tables.eof(); tables.next()) {
        const QString table = tables.text(0);
        try {
            Query::exec(connection, {QStringLiteral("select count(*) from ") + table});
        } catch (const DbError& e) {
            problems << table + QStringLiteral("：") + e.message();
        }
    }
    return problems;
}

void PostgresMaintenance::announcePresence(const QString& connection) const
{
    // Not waited for: a restore holding the lock does not keep a program from starting.
    Query::exec(connection, {QStringLiteral("select pg_try_advisory_lock_shared(") + kPresenceKey + ')'});
}

void PostgresMaintenance::withdrawPresence(const QString& connection) const
{
    if (!QSqlDatabase::database(connection, false).isOpen())
        return;
    try {
        Query::exec(connection, {QStringLiteral("select pg_advisory_unlock_all()")});
    } catch (const DbError&) {
        // A connection that is gone holds nothing any more.
    }
}

bool PostgresMaintenance::othersPresent(const QString& connection) const
{
    // A session's own shared hold never stands in the way of its exclusive
    // request, so this is granted only when no other session holds the lock.
    Query q(connection);
    q.setSql(QStringLiteral("select pg_try_advisory_lock(") + kPresenceKey + QStringLiteral(") as free"));
    q.open();
    const bool free = q.value(0).toBool();
    if (free)
        Query::exec(connection, {QStringLiteral("select pg_advisory_unlock(") + kPresenceKey + ')'});
    return !free;
}
