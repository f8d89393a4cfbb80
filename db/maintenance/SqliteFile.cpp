/*
 * Wraps a raw sqlite3 handle: the path constructor opens a file and owns the handle, borrow wraps
 * an open Qt connection's handle without owning it, and the move constructor hands ownership on.
 * All queries go through each, which prepares one statement, binds an optional ?1 and passes every
 * row to a callback; scalar, rows and readAll differ only in what that callback reads. Failures
 * become DbError carrying SQLite's message and the statement or path.
 */
#include "SqliteFile.h"

#include "db/EngineHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <sqlite3.h>

SqliteFile::SqliteFile(const QString& path, bool readOnly)
{
    // A read-only open never creates a file; a writable open creates one when it is missing.
    const int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even on failure, and its message is then the fuller text;
        // with no handle the result code's generic text is used, and the handle is closed either
        // way.
        const QString why = m_db ? errorText() : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(why, path);
    }
    // A statement on a locked database waits up to 5000 ms before failing as busy.
    sqlite3_busy_timeout(m_db, 5000);
}

SqliteFile SqliteFile::borrow(const QString& connection)
{
    sqlite3* handle = EngineHandle::sqlite(QSqlDatabase::database(connection, false));
    if (!handle)
        throw DbError(QStringLiteral("数据库没有打开"));
    return SqliteFile(handle);
}

SqliteFile::~SqliteFile()
{
    // A borrowed handle is left open here.
    if (m_owned)
        sqlite3_close(m_db);
}

SqliteFile::SqliteFile(SqliteFile&& other) noexcept : m_db(other.m_db), m_owned(other.m_owned)
{
    // The moved-from object then owns nothing, so only one destructor can close the handle.
    other.m_db = nullptr;
    other.m_owned = false;
}

QString SqliteFile::mainFile() const
{
    const char* name = sqlite3_db_filename(m_db, "main");
    // An in-memory or temporary database has an empty file name and yields ""; canonicalFilePath
    // also yields "" when the file no longer exists.
    return name && *name ? QFileInfo(QString::fromUtf8(name)).canonicalFilePath() : QString();
}

QString SqliteFile::errorText() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

void SqliteFile::exec(const QString& sql) const
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString why = error ? QString::fromUtf8(error) : errorText();
        sqlite3_free(error);
        throw DbError(why, sql);
    }
}

void SqliteFile::each(const QString& sql, const std::function<void(void*)>& row, const QString& arg) const
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError(errorText(), sql);
    const QByteArray a = arg.toUtf8();
    // A null arg binds nothing, while an empty non-null string binds ''; SQLITE_TRANSIENT makes
    // SQLite copy the bytes before the QByteArray goes away.
    if (!arg.isNull())
        sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        row(st);
    sqlite3_finalize(st);
    // Any ending other than SQLITE_DONE throws, even after some rows have already reached the
    // callback.
    if (rc != SQLITE_DONE)
        throw DbError(errorText(), sql);
}

QString SqliteFile::scalar(const QString& sql, const QString& arg) const
{
    QString value;
    bool first = true;
    // Later rows are still stepped through, but only the first row's first column is kept; a NULL
    // value becomes "".
    each(sql, [&](void* st) {
        if (first)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(static_cast<sqlite3_stmt*>(st), 0)));
        first = false;
    }, arg);
    return value;
}

QList<QStringList> SqliteFile::rows(const QString& sql) const
{
    QList<QStringList> out;
    each(sql, [&](void* p) {
        auto* st = static_cast<sqlite3_stmt*>(p);
        QStringList row;
        // A NULL column becomes "", so it cannot be told apart from empty text.
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        out << row;
    });
    return out;
}

qint64 SqliteFile::readAll(const QString& sql) const
{
    qint64 n = 0;
    each(sql, [&](void* p) {
        auto* st = static_cast<sqlite3_stmt*>(p);
        // Each value decoded as the engine stored it, text and blobs to their last byte.
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // The fetched values are discarded; fetching them is what makes SQLite read the value
            // through, and only the row count is returned.
            if (sqlite3_column_type(st, c) == SQLITE_BLOB)
                sqlite3_column_blob(st, c);
            else
                sqlite3_column_text(st, c);
            sqlite3_column_bytes(st, c);
        }
        ++n;
    });
    return n;
}

QString sqliteName(const QString& name)
{
    QString n = name;
    // For example, a"b becomes "a""b", so the name can contain any character.
    n.replace('"', QLatin1String("\"\""));
    return '"' + n + '"';
}

QString sqliteText(const QString& text)
{
    QString t = text;
    // For example, it's becomes 'it''s'.
    t.replace('\'', QLatin1String("''"));
    return '\'' + t + '\'';
}
