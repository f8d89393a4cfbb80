/*
 * Checks how DbConnector opens and closes named connections: a relative SQLite path is resolved
 * against a base directory, and a failed open leaves no connection registered under its name. Each
 * open returns ok, the attempt that succeeded and the errors it collected; the unreachable server
 * and the wrong password both report two. close removes the name from QSqlDatabase, so the same
 * name can be opened again. The last two tests open two names on one SQLite file. One shows that a
 * DataSetModel grid on one name sees rows written through the other after reload. The other shows
 * that a write blocked by another thread's open write is retried, and past the busy wait fails
 * with the engine's locked message.
 */
#include "db/DataSetModel.h"
#include "db/DbConnector.h"
#include "db/Query.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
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
        // sqliteFile joins the relative database path to the base directory; the data folder is
        // made first because SQLite does not create missing directories.
        QCOMPARE(DbConnector::sqliteFile(s, dir.path()), dir.filePath(QStringLiteral("data/tabulon.db")));
        const auto r = DbConnector::open(s, dir.path(), QStringLiteral("c1"));
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        // Attempt 1 means the first try succeeded.
        QCOMPARE(r.attempt, 1);
        Query::exec(QStringLiteral("c1"), {QStringLiteral("create table t (x int)")});
        DbConnector::close(QStringLiteral("c1"));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("data/tabulon.db"))));
        // After close the name is gone from QSqlDatabase's registry and can be opened again.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c1")));
    }

    void sqliteFileThatIsNotADatabase()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("x.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 2048 bytes of 'z' carry no SQLite header, so the open must fail instead of starting a
        // new database.
        f.write(QByteArray(2048, 'z'));
        f.close();
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.database = QStringLiteral("x.db");
        const auto r = DbConnector::open(s, dir.path(), QStringLiteral("c2"));
        QVERIFY(!r.ok);
        QVERIFY(!r.errors.isEmpty());
        // A failed open leaves no connection behind under its name.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("c2")));
    }

    void unreachablePostgresFailsBothAttempts()
    {
        // A port that nobody listens on: take one and release it.
        QTcpServer probe;
        // listen picks a free port; closing it at once leaves nothing listening there, so the
        // connect is refused.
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
        // Two errors means both attempts were made and both failed.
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

        // The name c4 can be reused only because close removed it.
        s.password = QStringLiteral("wrong");
        r = DbConnector::open(s, QString(), QStringLiteral("c4"));
        // The second attempt uses the operating-system user, whom the test server does not know.
        QVERIFY(!r.ok);
        QCOMPARE(r.errors.size(), 2);
    }

    // Two programs on one SQLite file: after one commits, the other's add
    // succeeds, and its grid, read again, shows the other's row. A grid keeps
    // no statement open between two reads.
    void twoProgramsOnOneSqliteFile()
    {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.database = QStringLiteral("shared.db");
        QVERIFY(DbConnector::open(s, dir.path(), QStringLiteral("one")).ok);
        QVERIFY(DbConnector::open(s, dir.path(), QStringLiteral("two")).ok);
        Query::exec(QStringLiteral("one"), {QStringLiteral("create table Bd_共享 (编号 integer primary key, 名称 text)")});
        // A recursive CTE inserts 600 rows named 甲1 to 甲600, so the grid holds more than a handful
        // of rows.
        Query::exec(QStringLiteral("one"), {QStringLiteral("insert into Bd_共享 (名称) with recursive n(i) as (select 1 union all "
                                                          "select i + 1 from n where i < 600) select '甲' || i from n")});
        {
            DataSetModel grid(QStringLiteral("one"));
            grid.setUniqueKey(QStringLiteral("编号"));
            grid.setQuery(QStringLiteral("select 编号, 名称 from Bd_共享 order by 编号 desc"));
            // Sorted by 编号 descending, row 0 holds the highest key, 甲600.
            QCOMPARE(grid.value(0, 1).toString(), QStringLiteral("甲600"));
            // This write through two must succeed while the grid on one is still open.
            Query::exec(QStringLiteral("two"), {QStringLiteral("insert into Bd_共享 (名称) values ('乙')")});
            Query::exec(QStringLiteral("one"), {QStringLiteral("insert into Bd_共享 (名称) values ('甲新')")});
            grid.reload();
            QVERIFY(grid.waitForCount());
            // 600 rows plus one from each connection; 甲新 was inserted last, so it has the highest
            // key and comes first, then 乙.
            QCOMPARE(grid.rowCount(), 602);
            QCOMPARE(grid.value(0, 1).toString(), QStringLiteral("甲新"));
            QCOMPARE(grid.value(1, 1).toString(), QStringLiteral("乙"));
        }
        // The grid's block has ended, so no model still uses either connection when they are
        // closed.
        DbConnector::close(QStringLiteral("one"));
        DbConnector::close(QStringLiteral("two"));
    }

    // A write that meets the other program's write in progress is tried again
    // after the connection's own wait; past a short while the engine's reason
    // is reported.
    void busyWriteIsRetriedThenReported()
    {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.backend = Backend::Sqlite;
        s.database = QStringLiteral("busy.db");
        QVERIFY(DbConnector::open(s, dir.path(), QStringLiteral("ours")).ok);
        Query::exec(QStringLiteral("ours"), {QStringLiteral("create table t (x int)")});
        // A 50 ms busy wait on our connection keeps the failing case short.
        Query::exec(QStringLiteral("ours"), {QStringLiteral("pragma busy_timeout=50")});
        const QString file = DbConnector::sqliteFile(s, dir.path());
        // The other program holds a write open for holdMs.
        auto holdWrite = [file](int holdMs, QSemaphore* held) {
            return QThread::create([file, holdMs, held] {
                {
                    // Each thread makes and uses its own connection named other and removes it
                    // only after the inner block has destroyed the database and query handles.
                    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                    other.setDatabaseName(file);
                    other.open();
                    QSqlQuery q(other);
                    // begin immediate takes the write lock before the insert, so the lock is held
                    // for the whole holdMs.
                    q.exec(QStringLiteral("begin immediate"));
                    q.exec(QStringLiteral("insert into t values (1)"));
                    // The release tells the main thread the lock is held; acquire blocks until
                    // then, so our write never runs before the lock is taken.
                    held->release();
                    QThread::msleep(holdMs);
                    q.exec(QStringLiteral("commit"));
                    other.close();
                }
                QSqlDatabase::removeDatabase(QStringLiteral("other"));
            });
        };
        QSemaphore held;
        std::unique_ptr<QThread> brief(holdWrite(300, &held));
        brief->start();
        held.acquire();
        // With the lock held for 300 ms, it is freed within the retries and this write succeeds.
        Query::exec(QStringLiteral("ours"), {QStringLiteral("insert into t values (2)")});
        brief->wait();

        std::unique_ptr<QThread> longer(holdWrite(2500, &held));
        longer->start();
        held.acquire();
        try {
            // With the lock held for 2500 ms, it outlasts the retries and the error text must
            // contain locked.
            Query::exec(QStringLiteral("ours"), {QStringLiteral("insert into t values (3)")});
            QFAIL("the write went through a held database");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QLatin1String("locked")), qPrintable(e.message()));
        }
        longer->wait();
        Query count(QStringLiteral("ours"));
        count.setSql(QStringLiteral("select count(*) from t"));
        count.open();
        // Three rows: one from each held write and our value 2; the failed value 3 was not stored.
        QCOMPARE(count.value(0).toInt(), 3);
        DbConnector::close(QStringLiteral("ours"));
    }
};

QTEST_GUILESS_MAIN(TestConnector)
#include "test_connector.moc"
