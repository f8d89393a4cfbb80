// Backup and restore of the embedded database. The backup goes through
// SQLite's online backup, which copies a consistent state of a database in
// use. The restore checks a private copy of the backup to its last page, then
// replaces the open database's contents with the copy's in one transaction,
// checks the result inside that transaction and commits only a sound one.
#include "SqliteMaintenance.h"

#include "BackupPart.h"
#include "SqliteBackupCheck.h"
#include "SqliteFile.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/SqliteDialect.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <QTemporaryDir>
#include <optional>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kSource = QStringLiteral("tabulon_restore_source");

void copyDatabase(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* job = sqlite3_backup_init(to, "main", from, "main");
    if (!job)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(to)));
    const int rc = sqlite3_backup_step(job, -1);
    sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE)
        throw DbError(rc == SQLITE_OK ? QStringLiteral("备份没有完成") : QString::fromUtf8(sqlite3_errstr(rc)));
}

// The chosen file copied into a folder of this run that only this user can
// read, with the journal SQLite would replay with it: what is checked is what
// is restored, whatever happens to the chosen file meanwhile. The folder lies
// beside the live database where it can (room for the database is there),
// else in the temporary directory.
class PrivateCopy {
public:
    PrivateCopy(const QString& file, const QString& besideDir)
        : m_dir(besideDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/tabulon-restore-XXXXXX")
                                    : besideDir + QStringLiteral("/.tabulon-restore-XXXXXX"))
    {
        if (!m_dir->isValid())
            m_dir.emplace();
        if (!m_dir->isValid())
            throw DbError(QStringLiteral("临时目录无法创建：") + m_dir->errorString());
        m_path = m_dir->filePath(QStringLiteral("backup.db"));
        if (!QFile::copy(file, m_path))
            throw DbError(QStringLiteral("备份文件无法读取"), file);
        for (const char* journal : {"-wal", "-journal"})
            if (QFileInfo::exists(file + QLatin1String(journal))
                && !QFile::copy(file + QLatin1String(journal), m_path + QLatin1String(journal)))
                throw DbError(QStringLiteral("备份文件的日志无法读取"), file + QLatin1String(journal));
        for (const QString& f : QDir(m_dir->path()).entryList(QDir::Files))
            QFile::setPermissions(m_dir->filePath(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QString& path() const { return m_path; }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QString directoryOf(const SqliteFile& live)
{
    const QString main = live.mainFile();
    return main.isEmpty() ? QString() : QFileInfo(main).absolutePath();
}

void checkBackupCopy(const QString& path)
{
    try {
        // Opened for writing so that a journal beside it is replayed as SQLite would.
        SqliteFile copy(path, false);
        SqliteBackupCheck::check(copy);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("备份文件不能用于还原，数据库没有改动：") + e.message(), e.statement());
    }
}

// The objects of a schema in the order they can be made again: tables, then
// their indexes, views and triggers; the engine's own tables left out.
QList<QStringList> schemaObjects(const SqliteFile& db, const QString& schema)
{
    return db.rows(QStringLiteral("select type, name, sql from %1.sqlite_master where sql is not null"
                                  " and substr(name, 1, 7) <> 'sqlite_'"
                                  " order by case type when 'table' then 0 when 'index' then 1 when 'view' then 2 else 3 end,"
                                  " rowid")
                       .arg(sqliteName(schema)));
}

// The columns a row can be written with: generated columns are left out.
QString storedColumns(const SqliteFile& db, const QString& schema, const QString& table)
{
    QStringList names;
    for (const QStringList& c :
         db.rows(QStringLiteral("select name, hidden from pragma_table_xinfo(%1, %2)").arg(sqliteText(table), sqliteText(schema))))
        if (c.value(1) == QLatin1String("0"))
            names << sqliteName(c.value(0));
    return names.join(',');
}

// Inside the open write transaction: the live database's objects go, the
// source's come with their rows.
void replaceContents(const SqliteFile& live)
{
    const QList<QStringList> old = live.rows(QStringLiteral(
        "select type, name from main.sqlite_master where type in ('view', 'trigger', 'table')"
        " and substr(name, 1, 7) <> 'sqlite_' order by case type when 'view' then 0 when 'trigger' then 1 else 2 end"));
    for (const QStringList& o : old)
        live.exec(QStringLiteral("drop %1 if exists main.%2").arg(o.value(0), sqliteName(o.value(1))));
    const QString source = sqliteName(kSource);
    for (const QStringList& o : schemaObjects(live, kSource)) {
        live.exec(o.value(2));   // unqualified names: made in main
        if (o.value(0) != QLatin1String("table"))
            continue;
        const QString columns = storedColumns(live, kSource, o.value(1));
        live.exec(QStringLiteral("insert into main.%1 (%2) select %2 from %3.%1").arg(sqliteName(o.value(1)), columns, source));
    }
    if (!live.scalar(QStringLiteral("select name from %1.sqlite_master where name = 'sqlite_sequence'").arg(source)).isEmpty()) {
        live.exec(QStringLiteral("delete from main.sqlite_sequence"));
        live.exec(QStringLiteral("insert into main.sqlite_sequence (name, seq) select name, seq from %1.sqlite_sequence").arg(source));
    }
    live.exec(QStringLiteral("pragma main.user_version = %1")
                  .arg(live.scalar(QStringLiteral("pragma %1.user_version").arg(source)).toLongLong()));
}

// The restored contents, checked before they are committed.
void checkRestored(const SqliteFile& live)
{
    try {
        SqliteBackupCheck::check(live);
        const QMap<QString, qint64> source = SqliteBackupCheck::rowCounts(live, kSource);
        const QMap<QString, qint64> restored = SqliteBackupCheck::rowCounts(live);
        if (source != restored)
            throw DbError(QStringLiteral("表格或行数与备份文件不同"));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("还原后的数据库没有通过检查，已撤销还原：") + e.message(), e.statement());
    }
}

// The problems `pragma integrity_check` reports ("ok" alone: none).
QStringList integrityProblems(const QStringList& lines)
{
    if (lines.size() == 1 && lines.first() == QLatin1String("ok"))
        return {};
    return lines.isEmpty() ? QStringList{QStringLiteral("数据库检查没有结果")} : lines;
}

QStringList integrityCheck(const SqliteFile& db)
{
    QStringList lines;
    for (const QStringList& row : db.rows(QStringLiteral("pragma integrity_check")))
        lines << row.value(0);
    return integrityProblems(lines);
}

// Presence on the embedded database: every program of the system holds a
// shared flock() on the database file for as long as its connection is open.
// SQLite's own locks are fcntl() locks, which flock() does not touch, and an
// idle SQLite connection holds none, so these are what tell that a program
// works on the file. The descriptors live as long as the announcement.
QHash<QString, int>& presenceFiles()
{
    static QHash<QString, int> files;
    return files;
}

int openForLock(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
}

} // namespace

void SqliteMaintenance::backup(const QString& connection, const QString&, const QString& file) const
{
    const SqliteFile live = SqliteFile::borrow(connection);
    const QFileInfo target(file);
    if (!target.absoluteDir().exists())
        throw DbError(QStringLiteral("目录不存在：%1").arg(target.absolutePath()));
    if (target.exists() && target.canonicalFilePath() == live.mainFile())
        throw DbError(QStringLiteral("不能把数据库备份到它自己的文件上"));
    BackupPart::removeStale(target.absolutePath());

    // Written beside the target and moved over it only once it proved sound,
    // so a failed backup leaves an earlier backup at that path untouched.
    BackupPart part(target.absoluteFilePath());
    {
        SqliteFile copy(part.path(), false);
        copyDatabase(live.handle(), copy.handle());
        copy.scalar(QStringLiteral("pragma journal_mode=delete"));   // one self-contained file
    }
    {
        SqliteFile copy(part.path(), true);
        try {
            SqliteBackupCheck::check(copy);
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("备份文件没有通过检查：") + e.message(), e.statement());
        }
    }
    part.replaceTarget();
}

void SqliteMaintenance::checkBackup(const QString& connection, const QString&, const QString& file) const
{
    const SqliteFile live = SqliteFile::borrow(connection);
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(file));
    if (QFileInfo(file).canonicalFilePath() == live.mainFile())
        throw DbError(QStringLiteral("备份文件就是正在使用的数据库文件"));
    const PrivateCopy copy(file, directoryOf(live));
    checkBackupCopy(copy.path());
}

void SqliteMaintenance::restore(const QString& connection, const QString&, const QString& file) const
{
    const SqliteFile live = SqliteFile::borrow(connection);
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(file));
    if (QFileInfo(file).canonicalFilePath() == live.mainFile())
        throw DbError(QStringLiteral("备份文件就是正在使用的数据库文件"));
    const PrivateCopy copy(file, directoryOf(live));
    checkBackupCopy(copy.path());

    live.exec(QStringLiteral("attach database %1 as %2")
                  .arg(sqliteText(copy.path()), sqliteName(kSource)));
    struct Detach {
        const SqliteFile& db;
        ~Detach()
        {
            try {
                db.exec(QStringLiteral("detach database ") + sqliteName(kSource));
            } catch (const DbError&) {
            }
        }
    } detach{live};
    // One write transaction: on any doubt it is rolled back and the database keeps its contents.
    live.exec(QStringLiteral("begin immediate"));
    try {
        live.exec(QStringLiteral("pragma defer_foreign_keys = on"));
        replaceContents(live);
        checkRestored(live);
        live.exec(QStringLiteral("commit"));
    } catch (const DbError&) {
        try {
            live.exec(QStringLiteral("rollback"));
        } catch (const DbError&) {
        }
        throw;
    }
}

void SqliteMaintenance::shrink(const QString& connection, const QString& database) const
{
    Query::exec(connection, {SqliteDialect().shrinkStatement(database)});
}

void SqliteMaintenance::verify(const QString&, const QString&, const QString& file) const
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(file));
    // Every page of the file, the system's tables and every table's rows.
    const SqliteFile backup(file, true);
    try {
        SqliteBackupCheck::check(backup);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("备份文件已损坏：") + e.message(), e.statement());
    }
}

QStringList SqliteMaintenance::checkIntegrity(const QString& connection, const QString&) const
{
    return integrityCheck(SqliteFile::borrow(connection));
}

void SqliteMaintenance::announcePresence(const QString& connection) const
{
    withdrawPresence(connection);
    const QString file = SqliteFile::borrow(connection).mainFile();
    const int fd = file.isEmpty() ? -1 : openForLock(file);
    if (fd < 0)
        return;
    // A restore running elsewhere holds the lock exclusively: the program goes on without it.
    flock(fd, LOCK_SH | LOCK_NB);
    presenceFiles().insert(connection, fd);
}

void SqliteMaintenance::withdrawPresence(const QString& connection) const
{
    const int fd = presenceFiles().value(connection, -1);
    presenceFiles().remove(connection);
    if (fd >= 0)
        ::close(fd);
}

bool SqliteMaintenance::othersPresent(const QString& connection) const
{
    const int own = presenceFiles().value(connection, -1);
    const int fd = own >= 0 ? own : openForLock(SqliteFile::borrow(connection).mainFile());
    if (fd < 0)
        throw DbError(QStringLiteral("数据库文件无法打开：%1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The exclusive lock is granted only when no other descriptor holds one.
    const bool alone = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (own >= 0)
        flock(fd, LOCK_SH | LOCK_NB);
    else
        ::close(fd);
    return !alone;
}
