/*
 * Opens a real database for one test and gives it small helpers. The constructor registers a Qt
 * SQL connection under the given name. For SQLite it is a file in the object's temporary
 * directory. For PostgreSQL it is built from the TABULON_TEST_PG_* variables and then reopened
 * inside a freshly created schema with a random name. Any other backend only records a skip
 * reason. When opening fails, isOpen stays false and skipReason says why. The destructor drops the
 * schema and removes the connection, so the same name can serve the next test.
 */
#include "TestDatabase.h"

#include "db/Query.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

namespace {
// Reads a variable as UTF-8. An unset variable and one set to an empty value both give def, so an
// empty TABULON_TEST_PG_PORT gives "5432".
QString env(const char* name, const char* def = "")
{
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromLatin1(def) : QString::fromUtf8(v);
}
} // namespace

// Only the host variable is checked. The server may still be unreachable, and the constructor
// reports that with its own skip reason.
bool TestDatabase::postgresAvailable()
{
    return !qgetenv("TABULON_TEST_PG_HOST").isEmpty();
}

TestDatabase::TestDatabase(Backend backend, const QString& connectionName)
    : m_backend(backend), m_connectionName(connectionName), m_dialect(makeDialect(backend))
{
    // The SQLite file lives in m_dir, so it goes away together with this object.
    if (backend == Backend::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(sqliteFile());
        m_open = db.open();
        if (!m_open)
            m_skipReason = db.lastError().text();
        return;
    }
    if (backend == Backend::Postgres) {
        if (!postgresAvailable()) {
            m_skipReason = QStringLiteral("PostgreSQL test server not running (TABULON_TEST_PG_HOST unset); "
                                          "run the tests through scripts/test.sh");
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(env("TABULON_TEST_PG_HOST"));
        db.setPort(env("TABULON_TEST_PG_PORT", "5432").toInt());
        db.setUserName(env("TABULON_TEST_PG_USER"));
        db.setPassword(env("TABULON_TEST_PG_PASSWORD"));
        db.setDatabaseName(env("TABULON_TEST_PG_DB", "postgres"));
        if (!db.open()) {
            m_skipReason = QStringLiteral("PostgreSQL test server unreachable: ") + db.lastError().text();
            return;
        }
        // A schema of its own per TestDatabase keeps tests apart on one server: "t_" followed by
        // the first 16 of the UUID's 32 hex digits, which always starts with a letter.
        m_schema = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("create schema ") + m_schema)) {
                m_skipReason = q.lastError().text();
                return;
            }
        }
        // The schema goes into the connection's options, so that connections
        // cloned from this one (grids' own readers) work in it as well.
        db.close();
        db.setConnectOptions(QStringLiteral("options=-csearch_path=") + m_schema);
        if (!db.open()) {
            m_skipReason = db.lastError().text();
            return;
        }
        m_open = true;
        return;
    }
    m_skipReason = QStringLiteral("SQL Server is not available on this machine; its dialect is tested by text");
}

TestDatabase::~TestDatabase()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            // The false argument fetches the registered connection without opening it again.
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            // m_open together with a schema name means the PostgreSQL path reached its end.
            // Cascade also removes every table the test created in the schema.
            if (m_open && !m_schema.isEmpty()) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("drop schema ") + m_schema + QStringLiteral(" cascade"));
            }
            db.close();
        }
        // The QSqlDatabase handle has to be out of scope (the inner block) before removeDatabase,
        // or Qt reports that the connection is still in use.
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void TestDatabase::exec(const QString& statement)
{
    try {
        Query::exec(m_connectionName, {statement});
    } catch (const DbError& e) {
        // QFAIL returns only from this helper. The calling test goes on running after a failed
        // statement.
        QFAIL(qPrintable(e.message() + QStringLiteral(" in: ") + statement));
    }
}

int TestDatabase::count(const QString& table)
{
    Query q(m_connectionName);
    // Reads the count by column index 0; the alias is not used.
    q.setSql(QStringLiteral("select count(*) as n from ") + table);
    q.open();
    return q.value(0).toInt();
}

QList<QList<QVariant>> rowsByKey(const QString& connection, const QString& table)
{
    Query q(connection);
    // Ordering by 编号 makes two snapshots of the same table list their rows in the same order, so
    // they can be compared directly. Every table passed here needs that column.
    q.setSql(QStringLiteral("select * from ") + table + QStringLiteral(" order by 编号"));
    q.open();
    QList<QList<QVariant>> out;
    for (q.first(); !q.eof(); q.next()) {
        QList<QVariant> row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << q.value(c);
        out << row;
    }
    return out;
}

void addBackendRows()
{
    // Each row stores the Backend as an int. QFETCH(int, backend) reads it back and
    // OPEN_TEST_DATABASE casts it to Backend.
    QTest::addColumn<int>("backend");
    QTest::newRow("sqlite") << int(Backend::Sqlite);
    QTest::newRow("postgresql") << int(Backend::Postgres);
}
