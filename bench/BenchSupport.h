#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <functional>

// What every benchmark needs: stopping with a message, wall-clock timing, and
// a connection to the test PostgreSQL server named by TABULON_TEST_PG_*.
namespace BenchSupport {

[[noreturn]] inline void fail(const QString& what)
{
    QTextStream(stderr) << what << "\n";
    std::exit(1);
}

// Milliseconds the work took.
inline double timed(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// The middle value; 0 for none.
inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// Runs a statement on the named connection, stopping the run on failure; the rows it changed.
inline int exec(const QString& connection, const QString& statement)
{
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.exec(statement))
        fail(q.lastError().text() + QStringLiteral("\n") + statement);
    return q.numRowsAffected();
}

// A connection to the test server under the given name, not yet opened.
inline QSqlDatabase testServer(const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(qEnvironmentVariable("TABULON_TEST_PG_HOST"));
    db.setPort(qEnvironmentVariable("TABULON_TEST_PG_PORT").toInt());
    db.setUserName(qEnvironmentVariable("TABULON_TEST_PG_USER"));
    db.setPassword(qEnvironmentVariable("TABULON_TEST_PG_PASSWORD"));
    db.setDatabaseName(qEnvironmentVariable("TABULON_TEST_PG_DB"));
    return db;
}

} // namespace BenchSupport
