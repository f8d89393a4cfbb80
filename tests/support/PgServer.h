#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own (scripts/pg-test-server.sh), for tests
// that stop and start the server under a running program. While it lives, the
// TABULON_TEST_PG_* variables point at it, so TestDatabase and AppFixture
// open their databases there; the destructor stops it and puts them back.
class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // False (with skipReason) when no server could be started here.
    bool start();
    bool stop();
    bool resume();
    QString skipReason() const { return m_skipReason; }

private:
    bool script(const QString& command, QByteArray* output = nullptr);

    QTemporaryDir m_dir;
    QString m_serverDir;
    bool m_started = false;
    QMap<QByteArray, QByteArray> m_savedEnvironment;
    QString m_skipReason;
};
