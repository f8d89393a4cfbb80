#pragma once

#include "db/DbError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

struct sqlite3;

// An SQLite handle of the maintenance code: a database file opened outside Qt
// (closed with the object), or the handle of an open Qt connection (borrowed).
// Every failure throws DbError with SQLite's text and the statement.
class SqliteFile {
public:
    SqliteFile(const QString& path, bool readOnly);
    // The handle of the open Qt connection; throws when it is not an open SQLite connection.
    static SqliteFile borrow(const QString& connection);
    ~SqliteFile();
    SqliteFile(SqliteFile&& other) noexcept;
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    SqliteFile& operator=(SqliteFile&&) = delete;

    sqlite3* handle() const { return m_db; }
    // The file of the main database, its links resolved ("" for a database in memory).
    QString mainFile() const;

    // Runs statements without rows.
    void exec(const QString& sql) const;
    // The first column of the first row ("" when none); arg binds ?1 when not null.
    QString scalar(const QString& sql, const QString& arg = {}) const;
    // Every row, each column as text.
    QList<QStringList> rows(const QString& sql) const;
    // Steps through every row and reads every column of it; returns the rows read.
    qint64 readAll(const QString& sql) const;

    QString errorText() const;

private:
    explicit SqliteFile(sqlite3* borrowed) : m_db(borrowed), m_owned(false) {}
    void each(const QString& sql, const std::function<void(void* statement)>& row, const QString& arg = {}) const;

    sqlite3* m_db = nullptr;
    bool m_owned = true;
};

// A name for SQL text: in double quotes, a double quote inside doubled.
QString sqliteName(const QString& name);
// A text for SQL text: in single quotes, a single quote inside doubled.
QString sqliteText(const QString& text);
