#pragma once

#include "bench/BenchSupport.h"
#include "db/Backend.h"
#include "db/ConnectionSettings.h"
#include "db/DbConnector.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QUuid>

namespace BenchSupport {

// The program's own connection "DE_Voz", opened as the program opens it: on SQLite
// the file bench.db in `folder` (WAL and a busy timeout); on PostgreSQL a schema of
// its own on the test server named by TABULON_TEST_PG_*, set in the connection's
// options so that the connections copied from it (the grid's count) work in it too.
// The schema is dropped again, through a connection of its own, when this goes.
class BenchDatabase {
public:
    BenchDatabase(Backend backend, const QString& folder) : m_sqliteFile(QDir(folder).filePath(QStringLiteral("bench.db")))
    {
        if (backend == Backend::Sqlite) {
            ConnectionSettings s;
            s.backend = backend;
            s.database = m_sqliteFile;
            const DbConnector::Result r = DbConnector::open(s, folder);
            if (!r.ok)
                fail(r.errors.join('\n'));
            return;
        }
        if (qEnvironmentVariableIsEmpty("TABULON_TEST_PG_HOST"))
            fail(QStringLiteral("PostgreSQL: set TABULON_TEST_PG_HOST, _PORT, _USER, _PASSWORD and _DB"));
        m_schema = QStringLiteral("bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        QSqlDatabase db = testServer(QStringLiteral("DE_Voz"));
        if (!db.open())
            fail(db.lastError().text());
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("set client_min_messages to warning"))
            || !q.exec(QStringLiteral("create schema ") + m_schema))
            fail(q.lastError().text());
        q.finish();
        db.close();
        db.setConnectOptions(QStringLiteral("options=-csearch_path=") + m_schema);
        if (!db.open())
            fail(db.lastError().text());
    }

    ~BenchDatabase()
    {
        if (m_schema.isEmpty())
            return;
        {
            QSqlDatabase db = testServer(QStringLiteral("bench_cleanup"));
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("set client_min_messages to warning"));
                q.exec(QStringLiteral("drop schema ") + m_schema + QStringLiteral(" cascade"));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench_cleanup"));
    }

    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    QString schema() const { return m_schema; }          // "" on SQLite
    QString sqliteFile() const { return m_sqliteFile; }

private:
    QString m_sqliteFile;
    QString m_schema;
};

} // namespace BenchSupport
