// SQL Server on the wire: the program's connector, queries and grid model
// through Qt's ODBC driver and FreeTDS against a scripted TDS listener on
// loopback, which records what arrives (the login with its password, each
// statement and its parameters) and answers from canned results.
#include "db/DataSetModel.h"
#include "db/DbConnector.h"
#include "db/Query.h"
#include "db/SqlServerDialect.h"
#include "db/maintenance/SqlServerMaintenance.h"
#include "support/tds/TdsListener.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using tds::Column;
using tds::ColumnType;
using tds::Listener;
using tds::Reply;

namespace {

const QString kConnection = QStringLiteral("wire");

ConnectionSettings settingsFor(const Listener& l)
{
    ConnectionSettings s;
    s.backend = Backend::SqlServer;
    s.server = QStringLiteral("%1,%2").arg(l.address()).arg(l.port());
    s.database = QStringLiteral("Tabulon");
    s.user = QStringLiteral("sa");
    s.password = QStringLiteral("pw");
    return s;
}

// A table of many rows, made while they are sent.
// Rows 编号 first + 1 … first + n.
Reply manyRows(qint64 n, qint64 first = 0)
{
    Reply r = Reply::result({{QStringLiteral("编号"), ColumnType::Int}, {QStringLiteral("名称"), ColumnType::NVarChar, 20}});
    r.generatedRows = n;
    r.generate = [first](qint64 i) { return QVariantList{int(first + i + 1), QStringLiteral("客户%1").arg(first + i + 1)}; };
    return r;
}

// The last request whose statement holds the text.
tds::Request lastWith(const Listener& l, const QString& text)
{
    const QList<tds::Request> all = l.requests();
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->text.contains(text))
            return *it;
    return {};
}

} // namespace

class TestSqlServerWire : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")),
                 "Qt's ODBC driver is missing: scripts/install-deps.sh installs libqt6sql6-odbc");
    }

    void cleanup()
    {
        DbConnector::close(kConnection);
        DataSetModel::setOwnReaderConnection(kConnection, false);
        qunsetenv("FREETDSCONF");
    }

    // Every password reaches the server exactly as typed, and adds no key of its own.
    void passwordArrivesAsTyped_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("pw");
        QTest::newRow("closing brace") << QStringLiteral("a}b");
        QTest::newRow("separator") << QStringLiteral("p;w");
        QTest::newRow("braced") << QStringLiteral("{x}");
        QTest::newRow("brace at the end") << QStringLiteral("x}");
        QTest::newRow("separator and brace") << QStringLiteral("p;w}x;APP=X");
        QTest::newRow("blanks around") << QStringLiteral(" pw ");
        QTest::newRow("equals sign") << QStringLiteral("a=b");
        QTest::newRow("Chinese") << QStringLiteral("密码");
        QTest::newRow("empty") << QString();
    }
    void passwordArrivesAsTyped()
    {
        QFETCH(QString, password);
        Listener l;
        QVERIFY(l.start());
        ConnectionSettings s = settingsFor(l);
        s.password = password;
        s.user = QStringLiteral("用户;{1}");
        l.requireLogin(s.user, password);
        const DbConnector::Result r = DbConnector::open(s, QString(), kConnection);
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QCOMPARE(r.attempt, 1);
        const QList<tds::Login> logins = l.logins();
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins[0].password, password);
        QCOMPARE(logins[0].user, s.user);
        QCOMPARE(logins[0].database, QStringLiteral("Tabulon"));
        QCOMPARE(logins[0].application, QString());
    }

    // A value holding "};" cannot be written so that the driver reads it back:
    // it is refused with a message that says why, and never reaches a server.
    void unwritablePasswordIsRefused()
    {
        Listener l;
        QVERIFY(l.start());
        ConnectionSettings s = settingsFor(l);
        s.password = QStringLiteral("pw};APP=X;{");
        const DbConnector::Result r = DbConnector::open(s, QString(), kConnection);
        QVERIFY(!r.ok);
        QVERIFY2(r.unusable.contains(QStringLiteral("密码中含有“};”")), qPrintable(r.unusable));
        for (const tds::Login& login : l.logins()) {
            QVERIFY(login.application != QStringLiteral("X"));
            QVERIFY(login.user != QStringLiteral("sa"));
        }
    }

    // The server forms a user may type all reach the server.
    void serverForms_data()
    {
        QTest::addColumn<QString>("form");   // %1 address, %2 port
        QTest::newRow("host,port") << QStringLiteral("%1,%2");
        QTest::newRow("host:port") << QStringLiteral("%1:%2");
        QTest::newRow("host : port") << QStringLiteral("%1 : %2");
        QTest::newRow("host\\instance") << QStringLiteral("%1\\SQLEXPRESS");
        QTest::newRow("host\\instance,port") << QStringLiteral("%1\\OTHER,%2");
        QTest::newRow("host alone (port 1433)") << QStringLiteral("%1");
    }
    void serverForms()
    {
        QFETCH(QString, form);
        Listener l;
        if (form == QStringLiteral("%1") || form.contains(QStringLiteral("SQLEXPRESS"))) {
            QVERIFY2(l.startOnDefaultPort(), "no loopback address with port 1433 free");
            if (form.contains(QStringLiteral("SQLEXPRESS"))) {
                // The instance is found through the server's browser service, on another port.
                Listener instance;
                QVERIFY(instance.start(l.address()));
                QVERIFY(instance.startBrowser(QStringLiteral("SQLEXPRESS")));
                ConnectionSettings s = settingsFor(instance);
                s.server = form.arg(l.address());
                const DbConnector::Result r = DbConnector::open(s, QString(), kConnection);
                QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
                QCOMPARE(instance.logins().size(), 1);
                QCOMPARE(instance.logins()[0].hostName, s.server);
                QVERIFY(l.logins().isEmpty());
                return;
            }
        } else {
            QVERIFY(l.start());
        }
        ConnectionSettings s = settingsFor(l);
        s.server = form.contains(QStringLiteral("%2")) ? form.arg(l.address()).arg(l.port()) : form.arg(l.address());
        const DbConnector::Result r = DbConnector::open(s, QString(), kConnection);
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QCOMPARE(l.logins().size(), 1);
        // The workstation name is the server name again, as the system's connection text has it.
        QCOMPARE(l.logins()[0].hostName, s.server);
    }

    // The protocol version is the connection's own, not the machine's freetds.conf.
    void protocolVersionIsPinned()
    {
        QTemporaryDir dir;
        QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[global]\n\ttds version = 7.1\n");
        conf.close();
        qputenv("FREETDSCONF", conf.fileName().toLocal8Bit());
        Listener l;
        QVERIFY(l.start());
        const DbConnector::Result r = DbConnector::open(settingsFor(l), QString(), kConnection);
        QVERIFY2(r.ok, qPrintable(r.errors.join('\n')));
        QCOMPARE(l.logins().size(), 1);
        QCOMPARE(l.logins()[0].tdsVersion, quint32(0x74000004));
    }

    // A database whose collation cannot hold Chinese text stops the connection
    // with a message that names the collation to use.
    void collationIsChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codePage");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Chinese_PRC_CI_AS") << QStringLiteral("Chinese_PRC_CI_AS") << 936 << true;
        QTest::newRow("UTF-8") << QStringLiteral("Latin1_General_100_CI_AS_SC_UTF8") << 65001 << true;
        QTest::newRow("SQL_Latin1_General_CP1_CI_AS") << QStringLiteral("SQL_Latin1_General_CP1_CI_AS") << 1252 << false;
        QTest::newRow("Chinese_Taiwan_Stroke_CI_AS") << QStringLiteral("Chinese_Taiwan_Stroke_CI_AS") << 950 << false;
    }
    void collationIsChecked()
    {
        QFETCH(QString, name);
        QFETCH(int, codePage);
        QFETCH(bool, accepted);
        Listener l;
        QVERIFY(l.start());
        tds::Collation c = codePage == 936 ? tds::Collation::chinesePrc() : tds::Collation::sqlLatin1();
        c.name = name;
        c.codePage = codePage;
        l.setCollation(c);
        const DbConnector::Result r = DbConnector::open(settingsFor(l), QString(), kConnection);
        QCOMPARE(r.ok, accepted);
        QCOMPARE(QSqlDatabase::contains(kConnection), accepted);
        if (!accepted) {
            QVERIFY2(r.unusable.contains(name) && r.unusable.contains(QStringLiteral("Chinese_PRC_CI_AS")),
                     qPrintable(r.unusable));
            // The restore program connects all the same: it replaces the database.
            DbConnector::close(kConnection);
            QVERIFY(DbConnector::open(settingsFor(l), QString(), kConnection, DbConnector::Checks::LoginOnly).ok);
        }
    }

    // Without multiple active result sets the driver refuses every statement on
    // a connection whose result still has unread rows. On SQL Server a grid
    // reads through a connection of its own.
    void openGridLeavesTheConnectionFree()
    {
        Listener l;
        QVERIFY(l.start());
        l.on(QStringLiteral("from  Bd_大表"), manyRows(256));
        // The next page, asked for at its offset.
        l.on(QStringLiteral("from  Bd_大表.* offset 256 rows"), manyRows(256, 256));
        l.on(QStringLiteral("insert  into  Bd_系统日志"), Reply::affected(1));
        QVERIFY(DbConnector::open(settingsFor(l), QString(), kConnection).ok);
        DataSetModel::setOwnReaderConnection(kConnection, SqlServerDialect().cursorEndsOnOtherStatements());

        const SqlServerDialect dialect;
        DataSetModel grid(kConnection);
        grid.setDialect(&dialect);
        grid.setQuery(QStringLiteral("select  编号,名称  from  Bd_大表  order  by  编号"));
        QCOMPARE(grid.value(0, 1).toString(), QStringLiteral("客户1"));
        QVERIFY(grid.canFetchMore({}));
        try {
            Query::exec(kConnection, {QStringLiteral("insert  into  Bd_系统日志  (操作人,操作类型,原始记录) values (:A,:B,:C)")},
                        {{QStringLiteral(":A"), QStringLiteral("管理员")},
                         {QStringLiteral(":B"), QStringLiteral("修改")},
                         {QStringLiteral(":C"), QString()}});
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.message()));
        }
        // The grid reads on where it stopped.
        grid.fetchMore({});
        QCOMPARE(grid.value(300, 1).toString(), QStringLiteral("客户301"));

        int gridSession = 0;
        int logSession = 0;
        for (const tds::Request& r : l.requests()) {
            if (r.text.contains(QStringLiteral("Bd_大表")))
                gridSession = r.session;
            if (r.text.contains(QStringLiteral("Bd_系统日志")))
                logSession = r.session;
        }
        QVERIFY(gridSession != 0 && logSession != 0 && gridSession != logSession);
    }

    // Qt's ODBC driver binds texts as narrow characters, which the driver turns
    // into the database's code page: Chinese arrives whole where the collation
    // is one the connector accepts. Literals are N'…' and hold Chinese on any database.
    void chineseTextArrives()
    {
        Listener l;
        QVERIFY(l.start());
        QVERIFY(DbConnector::open(settingsFor(l), QString(), kConnection).ok);
        const SqlServerDialect ms;
        Query::exec(kConnection, {QStringLiteral("insert  into  Bd_客户  (名称) values (:A)")},
                    {{QStringLiteral(":A"), QStringLiteral("北京客户")}});
        Query::exec(kConnection, ms.dropTableIfExists(QStringLiteral("Bd_"), QStringLiteral("客户")));
        const tds::Request insert = lastWith(l, QStringLiteral("insert  into  Bd_客户"));
        QCOMPARE(insert.params.size(), 1);
        QCOMPARE(insert.params[0].value.toString(), QStringLiteral("北京客户"));
        QCOMPARE(insert.params[0].raw, tds::Collation::chinesePrc().encode(QStringLiteral("北京客户")));
        QVERIFY(!lastWith(l, QStringLiteral("name=N'Bd_客户'")).text.isEmpty());
    }

    // Dates go to the server in forms that every session language reads alike.
    void datesArriveUnambiguous()
    {
        Listener l;
        QVERIFY(l.start());
        QVERIFY(DbConnector::open(settingsFor(l), QString(), kConnection).ok);
        const SqlServerDialect ms;
        Query::exec(kConnection, {QStringLiteral("update  Bd_客户  set  日期=:A  where  编号=1")},
                    {{QStringLiteral(":A"), ms.convertInput(FieldType::DateTime, QStringLiteral("2024-01-05 10:00:00")).value}});
        QCOMPARE(lastWith(l, QStringLiteral("update  Bd_客户")).params.value(0).value.toString(),
                 QStringLiteral("2024-01-05T10:00:00"));
    }

    // Backup, restore and shrink over the wire: the server's statements, the
    // check that a file holds a backup of this database, and the server's
    // refusals reaching the caller.
    void maintenance()
    {
        Listener l;
        QVERIFY(l.start());
        l.on(QStringLiteral("headeronly.*this\\.bak"),
             Reply::result({{QStringLiteral("DatabaseName"), ColumnType::NVarChar, 128}}, {{QStringLiteral("Tabulon")}}));
        l.on(QStringLiteral("headeronly.*other\\.bak"),
             Reply::result({{QStringLiteral("DatabaseName"), ColumnType::NVarChar, 128}}, {{QStringLiteral("Other")}}));
        l.on(QStringLiteral("restore  database.*busy\\.bak"),
             Reply::failure(3101, QStringLiteral("Exclusive access could not be obtained because the database is in use.")));
        l.on(QStringLiteral("headeronly.*busy\\.bak"),
             Reply::result({{QStringLiteral("DatabaseName"), ColumnType::NVarChar, 128}}, {{QStringLiteral("Tabulon")}}));
        QVERIFY(DbConnector::open(settingsFor(l), QString(), kConnection).ok);
        const SqlServerMaintenance m;

        m.backup(kConnection, QStringLiteral("Tabulon"), QStringLiteral("D:\\备份\\this.bak"));
        m.shrink(kConnection, QStringLiteral("Tabulon"));
        m.restore(kConnection, QStringLiteral("Tabulon"), QStringLiteral("D:\\备份\\this.bak"));
        QStringList sent = l.statements().mid(l.statements().indexOf(QStringLiteral("backup  database Tabulon  to  disk=N'D:\\备份\\this.bak'with  init")));
        QCOMPARE(sent, (QStringList{QStringLiteral("backup  database Tabulon  to  disk=N'D:\\备份\\this.bak'with  init"),
                                    QStringLiteral("restore  headeronly  from  disk=N'D:\\备份\\this.bak'"),
                                    QStringLiteral("dbcc  shrinkdatabase(Tabulon)"),
                                    QStringLiteral("restore  headeronly  from  disk=N'D:\\备份\\this.bak'"),
                                    QStringLiteral("use master  restore  database Tabulon from disk=N'D:\\备份\\this.bak'  with  replace")}));

        // A backup of another database is refused before the server replaces anything.
        l.clearRecords();
        QVERIFY_THROWS_EXCEPTION(DbError, m.restore(kConnection, QStringLiteral("Tabulon"), QStringLiteral("other.bak")));
        QCOMPARE(l.statements(), QStringList{QStringLiteral("restore  headeronly  from  disk='other.bak'")});

        try {
            m.restore(kConnection, QStringLiteral("Tabulon"), QStringLiteral("busy.bak"));
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Exclusive access")), qPrintable(e.message()));
        }
    }

    // The server's error text and the statement reach the caller.
    void serverErrorReachesTheCaller()
    {
        Listener l;
        QVERIFY(l.start());
        l.on(QStringLiteral("from  Bd_没有"), Reply::failure(208, QStringLiteral("Invalid object name 'Bd_没有'.")));
        QVERIFY(DbConnector::open(settingsFor(l), QString(), kConnection).ok);
        Query q(kConnection);
        q.setSql(QStringLiteral("select  *  from  Bd_没有"));
        try {
            q.open();
            QFAIL("no error");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("Invalid object name 'Bd_没有'.")), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSqlServerWire)
#include "test_sqlserver_wire.moc"
