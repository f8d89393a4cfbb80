// Restoring the embedded database from a backup, and refusing what is not one.
#include "restore/DatabaseRestore.h"
#include "restore/TForm1.h"
#include "db/ParaFile.h"
#include "db/Query.h"
#include "platform/ui/ScriptedUiServices.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

class TestRestore : public QObject {
    Q_OBJECT

    // An installation: Para.wdv and tabulon.db beside the main program, Restore/ below it.
    QTemporaryDir install;
    QString restoreDir() { return install.filePath(QStringLiteral("Restore")); }

    int salesRows(const QString& connection)
    {
        Query q(connection);
        q.setSql(QStringLiteral("select count(*) from Bd_销售记录"));
        q.open();
        return q.value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        QDir(install.path()).mkpath(QStringLiteral("Restore"));
        ConnectionSettings s;
        s.database = QStringLiteral("tabulon.db");
        QVERIFY(ParaFile::write(install.filePath(QStringLiteral("Para.wdv")), s, nullptr));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(install.filePath(QStringLiteral("tabulon.db")));
        QVERIFY(db.open());
        DeliveredDatabase::create(QStringLiteral("setup"), *makeDialect(Backend::Sqlite));
        Query::exec(QStringLiteral("setup"), {QStringLiteral("vacuum into ") + QStringLiteral("'%1'").arg(install.filePath(QStringLiteral("a.bak")))});
    }

    void backupRestoredAndChangeGone()
    {
        const int before = salesRows(QStringLiteral("setup"));
        Query::exec(QStringLiteral("setup"), {QStringLiteral("delete from Bd_销售记录")});
        QCOMPARE(salesRows(QStringLiteral("setup")), 0);

        ScriptedUiServices script;
        TForm1 form(restoreDir());
        QVERIFY(form.FormShow());
        QCOMPARE(form.statusText(), QStringLiteral("数据库服务器连接成功！"));
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("  ") + install.filePath(QStringLiteral("a.bak")) + QStringLiteral(" "));
        form.BitBtn2Click();
        QCOMPARE(script.messages.size(), size_t(2));
        QCOMPARE(script.messages[0].text, QStringLiteral("还原数据库将覆盖现在的数据库所有内容,您确定要还原备份数据库吗？"));
        QCOMPARE(script.messages[1].text, QStringLiteral("数据库还原成功！"));
        QCOMPARE(salesRows(QStringLiteral("setup")), before);
    }

    void notABackupLeavesTheDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text file") << QByteArray("这不是备份\n");
        QTest::newRow("other database") << QByteArray();   // an SQLite file without the system's tables
    }
    void notABackupLeavesTheDatabase()
    {
        QFETCH(QByteArray, content);
        const QString file = install.filePath(QStringLiteral("bad.bak"));
        QFile::remove(file);
        if (content.isEmpty()) {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            Query::exec(QStringLiteral("other"), {QStringLiteral("create table x (a int)")});
            other.close();
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const int before = salesRows(QStringLiteral("setup"));
        ScriptedUiServices script;
        TForm1 form(restoreDir());
        QVERIFY(form.FormShow());
        form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(file);
        form.BitBtn2Click();
        QVERIFY(script.last()->text.startsWith(QStringLiteral("数据库没有还原成功！")));
        QCOMPARE(form.statusText(), QStringLiteral("数据库没有还原成功！"));
        QCOMPARE(salesRows(QStringLiteral("setup")), before);
    }

    void emptyPathAndMissingParameters()
    {
        ScriptedUiServices script;
        TForm1 form(restoreDir());
        QVERIFY(form.FormShow());
        form.BitBtn2Click();
        QCOMPARE(script.last()->text, QStringLiteral("您没有输入文件名称！"));
        QCOMPARE(script.last()->caption, QStringLiteral("提示！"));

        QTemporaryDir elsewhere;
        TForm1 lost(elsewhere.filePath(QStringLiteral("Restore")));
        QVERIFY(!lost.FormShow());
        QCOMPARE(script.last()->text, QStringLiteral("数据配置文件没有找到,系统初始化失败！"));
    }

    void sqlServerText()
    {
        QCOMPARE(DatabaseRestore::sqlServerStatement(QStringLiteral("Tabulon"), QStringLiteral("D:\\b'k.bak")),
                 QStringLiteral("use master  restore  database Tabulon from disk='D:\\b''k.bak'"));
    }
};

QTEST_MAIN(TestRestore)
#include "test_restore.moc"
