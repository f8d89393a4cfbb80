// Start-up: Para.wdv, the connection and the delivered database, and their failure messages.
#include "app/StartFailure.h"
#include "app/TDM.h"
#include "db/ParaFile.h"
#include "db/PasswordHash.h"
#include "db/Query.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/tds/TdsListener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Each row names a setup that failures() lays down in a temporary folder, the StartResult that
    // startUp must return, and the exact text the user is shown. Rows whose text holds %1 get it
    // filled in during setup, with the chosen port or the folder path.
    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        // No branch in failures() matches "missing", so no Para.wdv is written at all and startUp
        // must report ParaMissing.
        QTest::newRow("missing") << "missing" << int(TDM::StartResult::ParaMissing)
                                 << QStringLiteral("数据配置文件没有找到,系统初始化失败！");
        // Both the damaged file and the one written with another password give ParaUnreadable and
        // the same short text, so the message does not say which of the two happened.
        QTest::newRow("damaged") << "damaged" << int(TDM::StartResult::ParaUnreadable) << QStringLiteral("系统初始化失败！");
        QTest::newRow("wrong password") << "password" << int(TDM::StartResult::ParaUnreadable)
                                        << QStringLiteral("系统初始化失败！");
        // The expected text comes from the same connectionFailureMessage that the program uses,
        // with %1 left open for the port that failures() picks. connectionFailureMessageLines
        // checks the layout of that text separately.
        QTest::newRow("unreachable server") << "server" << int(TDM::StartResult::ConnectFailed)
                                            << TDM::connectionFailureMessage(QStringLiteral("127.0.0.1:%1"), TDM::supportEmail());
        // The database file moved away or lies on a share that is not mounted:
        // nothing is created in its place unless asked for.
        const QString hint = QStringLiteral("\n\n如果要新建数据库，请用参数 --create 启动本程序。");
        // %1 becomes the temporary folder, so the message shows the full path: the folder joined
        // with the relative data/tabulon.db that Para.wdv holds.
        QTest::newRow("database file missing") << "no database" << int(TDM::StartResult::DatabaseMissing)
                                               << QStringLiteral("数据库文件没有找到,系统初始化失败！\n\n%1/data/tabulon.db") + hint;
        QTest::newRow("database without the system") << "empty database" << int(TDM::StartResult::DatabaseEmpty)
                                                     << QStringLiteral("数据库中没有本系统的表格,系统初始化失败！\n\n%1/data/tabulon.db") + hint;
    }
    // Builds the state named by setup, runs startUp, and checks the result code. showStartFailure
    // must then raise exactly one message, with the expected text and caption, and leave no open
    // DE_Voz connection behind.
    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(int, result);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString para = dir.filePath(QStringLiteral("Para.wdv"));
        // The port stays 0 unless the unreachable-server case sets it.
        quint16 port = 0;
        if (setup == QLatin1String("damaged")) {
            QFile f(para);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Bytes that are not a parameters file, so reading Para.wdv fails.
            f.write("not a parameters file at all");
        } else if (setup == QLatin1String("password")) {
            ConnectionSettings s;
            s.database = QStringLiteral("x.db");
            // Unlike the other setups, the write gets an explicit password as a fourth argument.
            // The row expects the same ParaUnreadable result as the damaged file.
            QVERIFY(ParaFile::write(para, s, nullptr, QStringLiteral("some other password")));
        } else if (setup == QLatin1String("server")) {
            QTcpServer probe;
            // Listening on port 0 lets the system pick a free port. Closing the listener at once
            // leaves a port with nothing behind it, so the Postgres connection attempt fails.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
            probe.close();
            ConnectionSettings s;
            s.backend = Backend::Postgres;
            s.server = QStringLiteral("127.0.0.1:%1").arg(port);
            s.database = QStringLiteral("tabulon");
            s.user = QStringLiteral("u");
            QVERIFY(ParaFile::write(para, s, nullptr));
            // Fills the port into the expected connection-failure text.
            message = message.arg(port);
        } else if (setup == QLatin1String("no database") || setup == QLatin1String("empty database")) {
            // In the "no database" case only the data folder exists. The database file is made,
            // with zero bytes, only for "empty database".
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
            if (setup == QLatin1String("empty database")) {
                QFile empty(dir.filePath(QStringLiteral("data/tabulon.db")));
                // Opening for write creates a zero-length file. SQLite opens such a file as a
                // database with no tables.
                QVERIFY(empty.open(QIODevice::WriteOnly));
            }
            ConnectionSettings s;
            // The path is relative. The expected message shows it joined to the folder that is
            // given to TDM.
            s.database = QStringLiteral("data/tabulon.db");
            QVERIFY(ParaFile::write(para, s, nullptr));
            message = message.arg(dir.path());
        }
        // The script has to exist while showStartFailure runs, because its messages list is where
        // the shown text and caption are read back from.
        ScriptedUiServices script;
        TDM dm(dir.path());
        const TDM::StartResult r = dm.startUp();
        QCOMPARE(int(r), result);
        showStartFailure(dm, r);
        QCOMPARE(script.messages.size(), size_t(1));
        QCOMPARE(script.messages[0].text, message);
        QCOMPARE(script.messages[0].caption, QStringLiteral("严重错误！"));
        // Either the DE_Voz connection was never added, or it exists but is closed. Passing false
        // to database() looks it up without opening it.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("DE_Voz")) || !QSqlDatabase::database(QStringLiteral("DE_Voz"), false).isOpen());
        // Nothing was made in the missing database's place, nor in the empty one.
        const QString database = dir.filePath(QStringLiteral("data/tabulon.db"));
        // Start-up without --create must not have made the missing file.
        if (setup == QLatin1String("no database"))
            QVERIFY(!QFileInfo::exists(database));
        if (setup == QLatin1String("empty database")) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
                db.setDatabaseName(database);
                QVERIFY(db.open());
                QSqlQuery q(db);
                // sqlite_master lists every table, index, view and trigger. A count of 0 shows
                // that startUp wrote no schema into the empty file.
                QVERIFY(q.exec(QStringLiteral("select count(*) from sqlite_master")) && q.next());
                QCOMPARE(q.value(0).toInt(), 0);
            }
            QSqlDatabase::removeDatabase(QStringLiteral("look"));
        }
    }

    // A SQL Server database whose collation cannot hold Chinese text: the
    // program stops and says which collation to use.
    void sqlServerDatabaseWithoutChinese()
    {
        tds::Listener server;
        QVERIFY(server.start());
        // The listener reports this collation for the database. The shown message must name it
        // together with Chinese_PRC_CI_AS.
        server.setCollation(tds::Collation::sqlLatin1());
        QTemporaryDir dir;
        ConnectionSettings s;
        s.backend = Backend::SqlServer;
        // Host and port are joined by a comma here, the SQL Server form, where the Postgres row in
        // failures() uses a colon.
        s.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
        s.database = QStringLiteral("Tabulon");
        s.user = QStringLiteral("sa");
        s.password = QStringLiteral("pw");
        QVERIFY(ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), s, nullptr));
        ScriptedUiServices script;
        TDM dm(dir.path());
        const TDM::StartResult r = dm.startUp();
        // DatabaseFailed rather than ConnectFailed: the server answers, and the refusal comes
        // after the connection is made.
        QCOMPARE(r, TDM::StartResult::DatabaseFailed);
        showStartFailure(dm, r);
        QCOMPARE(script.messages.size(), size_t(1));
        const QString text = script.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("系统初始化失败！")) && text.contains(QStringLiteral("SQL_Latin1_General_CP1_CI_AS"))
                     && text.contains(QStringLiteral("Chinese_PRC_CI_AS")),
                 qPrintable(text));
        QCOMPARE(script.messages[0].caption, QStringLiteral("严重错误！"));
        // Unlike failures(), here no DE_Voz connection may exist at all, open or closed.
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("DE_Voz")));
    }

    void connectionFailureMessageLines()
    {
        // The message parts are separated by blank lines (\r\n\r\n). The five parts are a heading
        // and four numbered steps. The server name goes into step 1 and the e-mail into step 4.
        const QStringList lines = TDM::connectionFailureMessage(QStringLiteral("SRV01"), QStringLiteral("a@b.c"))
                                      .split(QStringLiteral("\r\n\r\n"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("  登录数据库服务器失败，请按以下顺序查找故障原因:"));
        QCOMPARE(lines[1], QStringLiteral("1、请查看数据库服务器SRV01是否开启;"));
        QCOMPARE(lines[4], QStringLiteral("4、请与E-mail:a@b.c取得联系。"));
    }

    // The backups taken before restores go with the journal's steps: those
    // older than its days kept (Option.ini [撤销日志] 保留天数); other files stay.
    void oldBackupsBeforeRestoresGo()
    {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.database = QStringLiteral("tabulon.db");
        QVERIFY(ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), s, nullptr));
        {
            // The IniFile object is gone before TDM starts up and reads the same Option.ini.
            IniFile ini(dir.filePath(QStringLiteral("Option.ini")));
            ini.writeInteger(QStringLiteral("撤销日志"), QStringLiteral("保留天数"), 10);
        }
        const QDir folder(PreRestoreBackup::folder(dir.path()));
        QVERIFY(QDir().mkpath(folder.path()));
        const QDateTime now = QDateTime::currentDateTime();
        // With 10 days kept, a backup from 11 days ago must go.
        const QString old = PreRestoreBackup::fileNameFor(now.addDays(-11));
        // A second name for the same time, with -2 before .bak, is also taken as a backup of that
        // time and must go too.
        const QString oldSecond = QString(old).replace(QStringLiteral(".bak"), QStringLiteral("-2.bak"));
        const QString recent = PreRestoreBackup::fileNameFor(now.addDays(-9));
        // 其他.bak ends in .bak but does not follow the fileNameFor pattern, so it must stay, as
        // must the 9-day-old backup.
        for (const QString& name : {old, oldSecond, recent, QStringLiteral("其他.bak")}) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TDM dm(dir.path());
        // startUp(true) also creates the missing tabulon.db. The old backups have to be gone once
        // it returns.
        QCOMPARE(dm.startUp(true), TDM::StartResult::Ok);
        QStringList left = folder.entryList(QDir::Files);
        // Both lists are sorted, so the check does not depend on the order entryList returns.
        left.sort();
        QStringList expected{recent, QStringLiteral("其他.bak")};
        expected.sort();
        QCOMPARE(left, expected);
    }

    void freshDatabaseGetsTheDeliveredTablesOnce()
    {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.database = QStringLiteral("tabulon.db");
        QVERIFY(ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), s, nullptr));
        {
            // The inner scope ends dm and the query before a second TDM opens the same database.
            TDM dm(dir.path());
            QCOMPARE(dm.startUp(true), TDM::StartResult::Ok);   // --create
            // This single log row is read back after the restart below.
            dm.WriteLog(QStringLiteral("admin"), QStringLiteral("登录"), QString());
            Query q(dm.connectionName());
            q.setSql({QStringLiteral("select  *  from VIEW11"), QStringLiteral("where (用户名称='admin')")});
            q.open();
            QCOMPARE(q.recordCount(), 5);   // one row per permitted group
            // Reads the record the query stands on after open().
            QCOMPARE(q.value(QStringLiteral("设计")).toInt(), 1);
            // The empty password, stored in the salted slow form of a database this program creates.
            const QString stored = q.text(QStringLiteral("用户密码"));
            QCOMPARE(PasswordHash::formOf(stored), std::optional(PasswordHash::Form::Argon2id));
            QVERIFY(PasswordHash::matches(QString(), stored));
            // A single space does not match, so only the truly empty password is accepted.
            QVERIFY(!PasswordHash::matches(QStringLiteral(" "), stored));
        }
        TDM again(dir.path());
        QCOMPARE(again.startUp(), TDM::StartResult::Ok);   // the tables exist now; nothing is created twice
        Query log(again.connectionName());
        log.setSql(QStringLiteral("select 操作人, 操作类型, 原始记录 from Bd_系统日志"));
        log.open();
        // Exactly one row: the two start-ups added nothing of their own to Bd_系统日志.
        QCOMPARE(log.recordCount(), 1);
        QCOMPARE(log.text(0), QStringLiteral("admin"));
        QCOMPARE(log.text(1), QStringLiteral("登录"));
        // WriteLog was given QString(). It is stored as empty text, and the next check rules out
        // NULL.
        QCOMPARE(log.value(2), QVariant(QStringLiteral("")));   // an empty text, not NULL
        QVERIFY(!log.value(2).isNull());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
