#include "db/DbConnector.h"
#include "db/Query.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestConnector : public QObject {
    Q_OBJECT
private slots:
    void sqliteFileRelativeToTheProgram()
    {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.database = QStringLiteral("data/tabulon.db");
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        QCOMPARE(DbConnector::sqliteFile(s, dir.path()), dir.filePath(QStringLiteral("data/tabulon.db")));
        const auto r = DbConnector::open(s, dir.path(), QStringLiteral("c1"));
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QCOMPARE(r.attempt, 1);
        Query::exec(QStringLiteral("c1"), {QStringLiteral("create table t (x int)")});
        DbConnector::close(QStringLiteral("c1"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("data/tabulon.db"))));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c1")));
    }

    void sqliteFileThatIsNotADatabase()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("x.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'z'));
        f.close();
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.database = QStringLiteral("x.db");
        const auto r = DbConnector::open(s, dir.path(), QStringLiteral("c2"));
        QVERIFY(!r.ok);
        QVERIFY(!r.errors.isEmpty());
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c2")));
    }

    void unreachablePostgresFailsBothAttempts()
    {
        // A port that nobody listens on: take one and release it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        ConnectionSettings s;
        s.backend = Backend::Postgres;
        s.server = QStringLiteral("127.0.0.1:%1").arg(port);
        s.database = QStringLiteral("tabulon");
        s.user = QStringLiteral("u");
        s.password = QStringLiteral("p");
        const auto r = DbConnector::open(s, QString(), QStringLiteral("c3"));
        QVERIFY(!r.ok);
        QCOMPARE(r.errors.size(), 2);
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c3")));
    }

    void postgresLoginWithPassword()
    {
        if (!TestDatabase::postgresAvailable())
            QSKIP("PostgreSQL test server not running; run the tests through scripts/test.sh");
        ConnectionSettings s;
        s.backend = Backend::Postgres;
        s.server = qEnvironmentVariable("TABULON_TEST_PG_HOST") + ':' + qEnvironmentVariable("TABULON_TEST_PG_PORT");
        s.database = qEnvironmentVariable("TABULON_TEST_PG_DB");
        s.user = qEnvironmentVariable("TABULON_TEST_PG_USER");
        s.password = qEnvironmentVariable("TABULON_TEST_PG_PASSWORD");
        auto r = DbConnector::open(s, QString(), QStringLiteral("c4"));
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QCOMPARE(r.attempt, 1);
        DbConnector::close(QStringLiteral("c4"));

        s.password = QStringLiteral("wrong");
        r = DbConnector::open(s, QString(), QStringLiteral("c4"));
        // The second attempt uses the operating-system user, whom the test server does not know.
        QVERIFY(!r.ok);
        QCOMPARE(r.errors.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestConnector)
#include "test_connector.moc"
