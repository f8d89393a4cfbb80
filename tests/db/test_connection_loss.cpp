// Statements on a PostgreSQL connection whose server ended it: the server
// ends this test's own backend (pg_terminate_backend) while the connection is
// idle, inside a transaction, and in the middle of a write and of a read.
#include "db/ConnectionLoss.h"
#include "db/Query.h"
#include "support/TestDatabase.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QtTest>

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

// Ends a backend of the test server from another program, now or after a pause.
class Terminator {
public:
    void at(qint64 pid, double afterSeconds)
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("PGPASSWORD"), env("TABULON_TEST_PG_PASSWORD"));
        m_psql.setProcessEnvironment(e);
        m_psql.start(QStringLiteral("psql"),
                     {QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"), QStringLiteral("--host=") + env("TABULON_TEST_PG_HOST"),
                      QStringLiteral("--port=") + env("TABULON_TEST_PG_PORT"), QStringLiteral("--username=") + env("TABULON_TEST_PG_USER"),
                      QStringLiteral("--dbname=") + env("TABULON_TEST_PG_DB"),
                      QStringLiteral("--command=select pg_sleep(%1)").arg(afterSeconds),
                      QStringLiteral("--command=select pg_terminate_backend(%1)").arg(pid)});
        QVERIFY(m_psql.waitForStarted());
    }
    bool done() { return m_psql.waitForFinished(30000) && m_psql.exitCode() == 0; }

private:
    QProcess m_psql;
};

qint64 backendOf(const QString& connection)
{
    Query q(connection);
    q.setSql(QStringLiteral("select pg_backend_pid()"));
    q.open();
    return q.value(0).toLongLong();
}

// Waits until the server has really let the backend go.
void waitUntilGone(const QString& other, qint64 pid)
{
    for (int i = 0; i < 100; ++i) {
        Query q(other);
        q.setSql(QStringLiteral("select count(*) from pg_stat_activity where pid = :A"));
        q.setParam(QStringLiteral("A"), pid);
        q.open();
        if (q.value(0).toInt() == 0)
            return;
        QTest::qWait(20);
    }
    QFAIL("the backend did not end");
}

} // namespace

#define NEED_POSTGRES()                                                                                              \
    if (!TestDatabase::postgresAvailable())                                                                          \
    QSKIP("PostgreSQL test server not running (TABULON_TEST_PG_HOST unset); run the tests through scripts/test.sh")

class TestConnectionLoss : public QObject {
    Q_OBJECT

private slots:
    // Ended while idle: the next statement finds out before sending and
    // opens the connection again; the write is stored once.
    void idleConnectionEndedByTheServer()
    {
        NEED_POSTGRES();
        TestDatabase db(Backend::Postgres, QStringLiteral("lost"));
        TestDatabase other(Backend::Postgres, QStringLiteral("other"));
        QVERIFY(db.isOpen() && other.isOpen());
        db.exec(QStringLiteral("create table t (a int)"));
        const qint64 pid = backendOf(QStringLiteral("lost"));
        Terminator kill;
        kill.at(pid, 0);
        QVERIFY(kill.done());
        waitUntilGone(QStringLiteral("other"), pid);

        Query::exec(QStringLiteral("lost"), {QStringLiteral("insert into t (a) values (1)")});
        QCOMPARE(db.count(QStringLiteral("t")), 1);
        QVERIFY(backendOf(QStringLiteral("lost")) != pid);
    }

    // Ended inside a transaction: nothing of it was stored, and the account says so.
    void transactionEndedByTheServer()
    {
        NEED_POSTGRES();
        TestDatabase db(Backend::Postgres, QStringLiteral("lost"));
        TestDatabase other(Backend::Postgres, QStringLiteral("other"));
        QVERIFY(db.isOpen() && other.isOpen());
        db.exec(QStringLiteral("create table t (a int)"));
        QSqlDatabase conn = QSqlDatabase::database(QStringLiteral("lost"));
        QVERIFY(conn.transaction());
        Query::exec(QStringLiteral("lost"), {QStringLiteral("insert into t (a) values (1)")});
        const qint64 pid = backendOf(QStringLiteral("lost"));
        Terminator kill;
        kill.at(pid, 0);
        QVERIFY(kill.done());
        waitUntilGone(QStringLiteral("other"), pid);

        try {
            Query::exec(QStringLiteral("lost"), {QStringLiteral("insert into t (a) values (2)")});
            QFAIL("the write went through");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(ConnectionLoss::lostText() + QStringLiteral("已重新连接，这一步没有保存")),
                     qPrintable(e.message()));
            QVERIFY(e.message().count('\n') >= 1);   // and the engine's reason
        }
        conn.rollback();
        QCOMPARE(db.count(QStringLiteral("t")), 0);
    }

    // Ended while a single write runs: whether the server stored it cannot be
    // told, and the account says so plainly.
    void writeEndedMidway()
    {
        NEED_POSTGRES();
        TestDatabase db(Backend::Postgres, QStringLiteral("lost"));
        QVERIFY(db.isOpen());
        db.exec(QStringLiteral("create table t (a int)"));
        Terminator kill;
        kill.at(backendOf(QStringLiteral("lost")), 0.5);
        try {
            Query::exec(QStringLiteral("lost"), {QStringLiteral("insert into t (a) select 1 from pg_sleep(5)")});
            QFAIL("the write went through");
        } catch (const DbError& e) {
            QVERIFY2(e.message().startsWith(ConnectionLoss::lostText()
                                            + QStringLiteral("已重新连接，这一步是否已经保存无法确定，请刷新后查看。\n")),
                     qPrintable(e.message()));
        }
        QVERIFY(kill.done());
        QCOMPARE(db.count(QStringLiteral("t")), 0);   // the connection works again
    }

    // Ended while a read runs: a read changes nothing and runs once more.
    void readEndedMidway()
    {
        NEED_POSTGRES();
        TestDatabase db(Backend::Postgres, QStringLiteral("lost"));
        QVERIFY(db.isOpen());
        Terminator kill;
        kill.at(backendOf(QStringLiteral("lost")), 0.5);
        Query q(QStringLiteral("lost"));
        q.setSql(QStringLiteral("select 42 as n from pg_sleep(1.5)"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 42);
        QVERIFY(kill.done());
    }

    void readsAreToldFromWrites_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("read");
        QTest::newRow("select") << "  Select  *  from  Bd_销售记录" << true;
        QTest::newRow("with") << "with x as (select 1) select * from x" << true;
        QTest::newRow("select into") << "select * into Bd_副本 from Bd_销售记录" << false;
        QTest::newRow("insert") << "insert into t select 1" << false;
        QTest::newRow("update") << "update t set a = 1" << false;
    }
    void readsAreToldFromWrites()
    {
        QFETCH(QString, statement);
        QFETCH(bool, read);
        QCOMPARE(ConnectionLoss::isRead(statement), read);
    }
};

QTEST_GUILESS_MAIN(TestConnectionLoss)
#include "test_connection_loss.moc"
