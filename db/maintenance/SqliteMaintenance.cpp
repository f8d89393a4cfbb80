// Backup and restore of the embedded database through SQLite's online backup,
// which copies a consistent state of a database that is in use and, when the
// target is the open database, replaces its contents in one transaction.
#include "SqliteMaintenance.h"

#include "db/DbError.h"
#include "db/SqlDialect.h"
#include "db/SqliteDialect.h"
#include "db/Query.h"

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
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

sqlite3* openHandle(const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    const QVariant v = db.isOpen() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0 || !*static_cast<sqlite3* const*>(v.data()))
        throw DbError(QStringLiteral("数据库没有打开"));
    return *static_cast<sqlite3* const*>(v.data());
}

QString errorOf(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A database file opened outside Qt, closed with the object.
class SqliteFile {
public:
    SqliteFile(const QString& path, bool readOnly)
    {
        const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            throw DbError(m_db ? errorOf(m_db) : QString::fromUtf8(sqlite3_errstr(rc)), path);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~SqliteFile() { sqlite3_close(m_db); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    sqlite3* handle() const { return m_db; }

    // Runs a statement and returns the first column of its first row ("" when none).
    QString scalar(const QString& sql, const QString& arg = {}) const
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw DbError(errorOf(m_db), sql);
        const QByteArray a = arg.toUtf8();
        if (!arg.isNull())
            sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        QString value;
        if (rc == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw DbError(errorOf(m_db), sql);
        return value;
    }

private:
    sqlite3* m_db = nullptr;
};

// A file that is a sound SQLite database holding the system's tables.
void checkSystemBackup(const SqliteFile& file)
{
    QString check;
    try {
        check = file.scalar(QStringLiteral("pragma quick_check"));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("文件不是数据库备份：") + e.message());
    }
    if (check != QLatin1String("ok"))
        throw DbError(QStringLiteral("备份文件已损坏：") + check);
    for (const QString& table : SqlDialect::systemTables()) {
        if (file.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?1 collate nocase"),
                        table) == QLatin1String("0"))
            throw DbError(QStringLiteral("备份文件中没有本系统的表格 %1").arg(table));
    }
}

void copyDatabase(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* job = sqlite3_backup_init(to, "main", from, "main");
    if (!job)
        throw DbError(errorOf(to));
    const int rc = sqlite3_backup_step(job, -1);
    sqlite3_backup_finish(job);
    if (rc != SQLITE_DONE)
        throw DbError(rc == SQLITE_OK ? QStringLiteral("备份没有完成") : QString::fromUtf8(sqlite3_errstr(rc)));
}

QString mainFileOf(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    return name ? QFileInfo(QString::fromUtf8(name)).canonicalFilePath() : QString();
}

// The problems `pragma integrity_check` reports ("ok" alone: none).
QStringList integrityProblems(const QStringList& lines)
{
    if (lines.size() == 1 && lines.first() == QLatin1String("ok"))
        return {};
    return lines.isEmpty() ? QStringList{QStringLiteral("数据库检查没有结果")} : lines;
}

QStringList integrityCheck(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "pragma integrity_check", -1, &st, nullptr) != SQLITE_OK)
        throw DbError(errorOf(db), QStringLiteral("pragma integrity_check"));
    QStringList lines;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        throw DbError(errorOf(db), QStringLiteral("pragma integrity_check"));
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
    sqlite3* live = openHandle(connection);
    const QFileInfo target(file);
    if (!target.absoluteDir().exists())
        throw DbError(QStringLiteral("目录不存在：%1").arg(target.absolutePath()));
    if (target.exists() && target.canonicalFilePath() == mainFileOf(live))
        throw DbError(QStringLiteral("不能把数据库备份到它自己的文件上"));

    // Written beside the target and moved over it only once it proved sound,
    // so a failed backup leaves an earlier backup at that path untouched.
    const QString part = target.absoluteFilePath() + QStringLiteral(".part-")
                         + QUuid::createUuid().toString(QUuid::Id128).left(8);
    struct Cleanup {
        QString path;
        ~Cleanup() { if (!path.isEmpty()) QFile::remove(path); }
    } cleanup{part};
    {
        SqliteFile copy(part, false);
        copyDatabase(live, copy.handle());
        copy.scalar(QStringLiteral("pragma journal_mode=delete"));   // one self-contained file
    }
    {
        SqliteFile copy(part, true);
        checkSystemBackup(copy);
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw DbError(QStringLiteral("备份文件无法写入：%1").arg(QString::fromLocal8Bit(std::strerror(errno))), file);
    cleanup.path.clear();
}

void SqliteMaintenance::restore(const QString& connection, const QString&, const QString& file) const
{
    sqlite3* live = openHandle(connection);
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(file));
    if (QFileInfo(file).canonicalFilePath() == mainFileOf(live))
        throw DbError(QStringLiteral("备份文件就是正在使用的数据库文件"));
    SqliteFile backup(file, true);
    checkSystemBackup(backup);
    // One write transaction on the open database: on any failure it keeps its contents.
    copyDatabase(backup.handle(), live);
}

void SqliteMaintenance::shrink(const QString& connection, const QString& database) const
{
    Query::exec(connection, {SqliteDialect().shrinkStatement(database)});
}

void SqliteMaintenance::verify(const QString&, const QString&, const QString& file) const
{
    if (!QFileInfo(file).isFile())
        throw DbError(QStringLiteral("备份文件不存在：%1").arg(file));
    SqliteFile backup(file, true);
    checkSystemBackup(backup);
    // Every page of the file, not only its structure.
    const QStringList problems = integrityCheck(backup.handle());
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("备份文件已损坏：") + problems.join(QStringLiteral("; ")));
}

QStringList SqliteMaintenance::checkIntegrity(const QString& connection, const QString&) const
{
    return integrityCheck(openHandle(connection));
}

void SqliteMaintenance::announcePresence(const QString& connection) const
{
    withdrawPresence(connection);
    const QString file = mainFileOf(openHandle(connection));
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
    const int fd = own >= 0 ? own : openForLock(mainFileOf(openHandle(connection)));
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
