#pragma once

#include "db/Backend.h"
#include "db/SqlDialect.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QTemporaryDir>
#include <memory>

// A real database for a test: an SQLite file in a temporary directory, or a
// fresh schema on the PostgreSQL server that the test script started
// (TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD, _DB). The connection is
// registered under the given name and removed again by the destructor.
class TestDatabase {
public:
    TestDatabase(Backend backend, const QString& connectionName = QStringLiteral("DE_Voz"));
    ~TestDatabase();

    bool isOpen() const { return m_open; }
    // Why the database is not available (for QSKIP).
    QString skipReason() const { return m_skipReason; }
    const SqlDialect& dialect() const { return *m_dialect; }
    Backend backend() const { return m_backend; }
    QString connectionName() const { return m_connectionName; }
    QString directory() const { return m_dir.path(); }
    QString sqliteFile() const { return m_dir.filePath(QStringLiteral("test.db")); }

    // Runs statements, failing the test on error (for fixtures).
    void exec(const QString& statement);
    int count(const QString& table);

    static bool postgresAvailable();

private:
    Backend m_backend;
    QString m_connectionName;
    QTemporaryDir m_dir;
    std::unique_ptr<SqlDialect> m_dialect;
    QString m_schema;
    bool m_open = false;
    QString m_skipReason;
};

// Every stored value of every row of a table, in 编号 order (to compare a table before and after).
QList<QList<QVariant>> rowsByKey(const QString& connection, const QString& table);

// Declares the backends a data-driven test runs on; use with QFETCH(int, backend).
void addBackendRows();

// Opens the database for the current row or skips the test with a visible reason.
#define OPEN_TEST_DATABASE(var, backendValue)                                                   \
    TestDatabase var(static_cast<Backend>(backendValue));                                        \
    if (!var.isOpen())                                                                          \
        QSKIP(qPrintable(var.skipReason()))
