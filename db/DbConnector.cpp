/*
 * Opens a named Qt SQL connection for SQLite, PostgreSQL or SQL Server and reports each failed
 * attempt's engine text in a Result. open() closes any connection of that name first, hands the
 * settings to the opener for the backend, and closes the name again when no attempt succeeded, so
 * a failed open leaves no registered connection. PostgreSQL and SQL Server try the stored login,
 * then the engine's integrated authentication. SQLite proves the file is a database before
 * switching on WAL and foreign keys; SQL Server may then check the database's collation.
 */
#include "DbConnector.h"

#include "DbError.h"
#include "FreeTdsConnectionString.h"
#include "SqlServerCollation.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace DbConnector {

namespace {

bool tryOpen(QSqlDatabase db, QStringList* errors)
{
    // A failed open adds exactly one engine text, so the caller's list holds one entry per failed
    // attempt.
    if (db.open())
        return true;
    *errors << DbError::engineText(db.lastError());
    return false;
}

bool isLocalHost(const QString& host)
{
    const QString h = host.trimmed().toLower();
    // Case and surrounding spaces are ignored: " LocalHost " counts as local, and so does an empty
    // server.
    return h.isEmpty() || h == QLatin1String(".") || h == QLatin1String("localhost") || h == QLatin1String("(local)");
}

void splitHostPort(const QString& server, QString* host, int* port)
{
    *host = server.trimmed();
    *port = -1;
    // "db1:5433" gives host "db1" and port 5433; "db1" keeps port -1. A text containing ']' or
    // starting with ':' is never split.
    const int colon = host->lastIndexOf(':');
    if (colon > 0 && !host->contains(']')) {
        bool ok = false;
        // A non-numeric tail such as "db1:abc" leaves the whole text as the host.
        const int p = host->mid(colon + 1).toInt(&ok);
        if (ok) {
            *port = p;
            host->truncate(colon);
        }
    }
}

Result openSqlite(const ConnectionSettings& s, const QString& appDir, const QString& name)
{
    Result r;
    const QString file = sqliteFile(s, appDir);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    // Checked before open() so that an empty DatabaseName or a missing directory is reported in
    // the program's own words rather than the driver's.
    if (s.database.trimmed().isEmpty() || !QFileInfo(file).absoluteDir().exists()) {
        r.errors << QStringLiteral("数据库文件的目录不存在：%1").arg(file);
        return r;
    }
    if (!tryOpen(db, &r.errors))
        return r;
    QSqlQuery q(db);
    // A file that is not a database fails here rather than at the first real statement.
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        r.errors << DbError::engineText(q.lastError());
        db.close();
        return r;
    }
    q.exec(QStringLiteral("pragma journal_mode=wal"));
    q.exec(QStringLiteral("pragma foreign_keys=on"));
    r.ok = true;
    r.attempt = 1;
    return r;
}

Result openPostgres(const ConnectionSettings& s, const QString& name)
{
    Result r;
    QString host;
    int port = -1;
    splitHostPort(s.server, &host, &port);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host.isEmpty() ? QStringLiteral("localhost") : host);
        if (port > 0)
            db.setPort(port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (tryOpen(db, &r.errors)) {
            r.ok = true;
            r.attempt = 1;
            return r;
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Second attempt: the server's own authentication of the operating-system user
    // (peer over the local socket, ident over the network).
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    // With no host name set, a local server is reached over the local socket, which peer
    // authentication needs.
    if (!isLocalHost(host))
        db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(s.database);
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (tryOpen(db, &r.errors)) {
        r.ok = true;
        r.attempt = 2;
    }
    return r;
}

Result openSqlServer(const ConnectionSettings& s, const QString& name, Checks checks)
{
    Result r;
    QString refused;
    // First attempt: the stored login; second: integrated security.
    for (int attempt = 1; attempt <= 2 && !r.ok; ++attempt) {
        const FreeTdsConnectionString::Result text = FreeTdsConnectionString::build(s, attempt == 2);
        // An empty text means a setting could not be written into the connection string; that
        // attempt is skipped and the first such problem is kept.
        if (text.text.isEmpty()) {
            r.errors << text.problem;
            if (refused.isEmpty())
                refused = text.problem;
            continue;
        }
        // Drops the name left by the first attempt before registering the second under it.
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(text.text);
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=10"));
        if (tryOpen(db, &r.errors)) {
            r.ok = true;
            r.attempt = attempt;
        }
    }
    if (!r.ok) {
        // A value that could not be written explains the failure better than the driver's texts.
        r.unusable = refused;
        return r;
    }
    // Runs only after a login succeeded; a failed check turns the result into a failure, which
    // open() answers by closing the connection.
    if (checks == Checks::All) {
        const QString problem = SqlServerCollation::check(name, s.database);
        if (!problem.isEmpty()) {
            r.ok = false;
            r.unusable = problem;
            r.errors << problem;
        }
    }
    return r;
}

} // namespace

QString sqlServerLoginText(const ConnectionSettings& s)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + s.password
           + QStringLiteral(";Persist Security Info=True;User ID=") + s.user
           + QStringLiteral(";Initial Catalog=") + s.database
           + QStringLiteral(";Data Source=") + s.server
           + QStringLiteral(";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;Workstation ID=") + s.server
           + QStringLiteral(";Use Encryption for Data=False;Tag with column collation when possible=False");
}

QString sqlServerIntegratedText(const ConnectionSettings& s)
{
    return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;User ID=sa;")
           + QStringLiteral("Initial Catalog=") + s.database + QStringLiteral(";Data Source=") + s.server;
}

QString sqliteFile(const ConnectionSettings& s, const QString& appDir)
{
    // Example: DatabaseName "data/x.db" with appDir "/opt/app" gives "/opt/app/data/x.db".
    const QString name = s.database.trimmed();
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    return QDir::cleanPath(appDir + '/' + name);
}

QString missingDatabaseFile(const ConnectionSettings& s, const QString& appDir)
{
    if (s.backend != Backend::Sqlite)
        return {};
    const QString file = sqliteFile(s, appDir);
    return QFileInfo::exists(file) ? QString() : file;
}

QString databaseText(const ConnectionSettings& s, const QString& appDir)
{
    if (s.backend == Backend::Sqlite)
        return sqliteFile(s, appDir);
    return s.database + QStringLiteral("（") + s.server + QStringLiteral("）");
}

Result open(const ConnectionSettings& s, const QString& appDir, const QString& connectionName, Checks checks)
{
    // Closing first keeps addDatabase from replacing a connection of the same name that is still
    // open.
    close(connectionName);
    Result r;
    switch (s.backend) {
    case Backend::Sqlite: r = openSqlite(s, appDir, connectionName); break;
    case Backend::Postgres: r = openPostgres(s, connectionName); break;
    case Backend::SqlServer: r = openSqlServer(s, connectionName, checks); break;
    }
    // Removes whatever the failed attempts left registered under this name.
    if (!r.ok)
        close(connectionName);
    return r;
}

void close(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // Asks for the handle without opening it, and the block ends before removeDatabase so no
        // handle outlives the name.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

} // namespace DbConnector
