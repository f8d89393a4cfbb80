// Start-up: Para.wdv, the connection and the delivered database, and their failure messages.
#include "app/StartFailure.h"
#include "app/TDM.h"
#include "db/ParaFile.h"
#include "db/Query.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/tds/TdsListener.h"

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void failures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing" << int(TDM::StartResult::ParaMissing)
                                 << QStringLiteral("数据配置文件没有找到,系统初始化失败！");
        QTest::newRow("damaged") << "damaged" << int(TDM::StartResult::ParaUnreadable) << QStringLiteral("系统初始化失败！");
        QTest::newRow("wrong password") << "password" << int(TDM::StartResult::ParaUnreadable)
                                        << QStringLiteral("系统初始化失败！");
        QTest::newRow("unreachable server") << "server" << int(TDM::StartResult::ConnectFailed)
                                            << TDM::connectionFailureMessage(QStringLiteral("127.0.0.1:%1"), TDM::supportEmail());
    }
    void failures()
    {
        QFETCH(QString, setup);
        QFETCH(int, result);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString para = dir.filePath(QStringLiteral("Para.wdv"));
        quint16 port = 0;
        if (setup == QLatin1String("damaged")) {
            QFile f(para);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a parameters file at all");
        } else if (setup == QLatin1String("password")) {
            ConnectionSettings s;
            s.database = QStringLiteral("x.db");
            QVERIFY(ParaFile::write(para, s, nullptr, QStringLiteral("some other password")));
        } else if (setup == QLatin1String("server")) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
            probe.close();
            ConnectionSettings s;
            s.backend = Backend::Postgres;
            s.server = QStringLiteral("127.0.0.1:%1").arg(port);
            s.database = QStringLiteral("tabulon");
            s.user = QStringLiteral("u");
            QVERIFY(ParaFile::write(para, s, nullptr));
            message = message.arg(port);
        }
        ScriptedUiServices script;
        TDM dm(dir.path());
        const TDM::StartResult r = dm.startUp();
        QCOMPARE(int(r), result);
        showStartFailure(dm, r);
        QCOMPARE(script.messages.size(), size_t(1));
        QCOMPARE(script.messages[0].text, message);
        QCOMPARE(script.messages[0].caption, QStringLiteral("严重错误！"));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("DE_Voz")) || !QSqlDatabase::database(QStringLiteral("DE_Voz"), false).isOpen());
    }

    // A SQL Server database whose collation cannot hold Chinese text: the
    // program stops and says which collation to use.
    void sqlServerDatabaseWithoutChinese()
    {
        tds::Listener server;
        QVERIFY(server.start());
        server.setCollation(tds::Collation::sqlLatin1());
        QTemporaryDir dir;
        ConnectionSettings s;
        s.backend = Backend::SqlServer;
        s.server = QStringLiteral("127.0.0.1,%1").arg(server.port());
        s.database = QStringLiteral("Tabulon");
        s.user = QStringLiteral("sa");
        s.password = QStringLiteral("pw");
        QVERIFY(ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), s, nullptr));
        ScriptedUiServices script;
        TDM dm(dir.path());
        const TDM::StartResult r = dm.startUp();
        QCOMPARE(r, TDM::StartResult::DatabaseFailed);
        showStartFailure(dm, r);
        QCOMPARE(script.messages.size(), size_t(1));
        const QString text = script.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("系统初始化失败！")) && text.contains(QStringLiteral("SQL_Latin1_General_CP1_CI_AS"))
                     && text.contains(QStringLiteral("Chinese_PRC_CI_AS")),
                 qPrintable(text));
        QCOMPARE(script.messages[0].caption, QStringLiteral("严重错误！"));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("DE_Voz")));
    }

    void connectionFailureMessageLines()
    {
        const QStringList lines = TDM::connectionFailureMessage(QStringLiteral("SRV01"), QStringLiteral("a@b.c"))
                                      .split(QStringLiteral("\r\n\r\n"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("  登录数据库服务器失败，请按以下顺序查找故障原因:"));
        QCOMPARE(lines[1], QStringLiteral("1、请查看数据库服务器SRV01是否开启;"));
        QCOMPARE(lines[4], QStringLiteral("4、请与E-mail:a@b.c取得联系。"));
    }

    void freshDatabaseGetsTheDeliveredTablesOnce()
    {
        QTemporaryDir dir;
        ConnectionSettings s;
        s.database = QStringLiteral("tabulon.db");
        QVERIFY(ParaFile::write(dir.filePath(QStringLiteral("Para.wdv")), s, nullptr));
        {
            TDM dm(dir.path());
            QCOMPARE(dm.startUp(), TDM::StartResult::Ok);
            dm.WriteLog(QStringLiteral("admin"), QStringLiteral("登录"), QString());
            Query q(dm.connectionName());
            q.setSql({QStringLiteral("select  *  from VIEW11"),
                      QStringLiteral("where (用户名称='admin')  and  (用户密码='d41d8cd98f00b204e9800998ecf8427e')")});
            q.open();
            QCOMPARE(q.recordCount(), 5);   // one row per permitted group
            QCOMPARE(q.value(QStringLiteral("设计")).toInt(), 1);
        }
        TDM again(dir.path());
        QCOMPARE(again.startUp(), TDM::StartResult::Ok);   // the tables exist now; nothing is created twice
        Query log(again.connectionName());
        log.setSql(QStringLiteral("select 操作人, 操作类型, 原始记录 from Bd_系统日志"));
        log.open();
        QCOMPARE(log.recordCount(), 1);
        QCOMPARE(log.text(0), QStringLiteral("admin"));
        QCOMPARE(log.text(1), QStringLiteral("登录"));
        QCOMPARE(log.value(2), QVariant(QStringLiteral("")));   // an empty text, not NULL
        QVERIFY(!log.value(2).isNull());
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
