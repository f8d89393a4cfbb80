// The main window on the delivered database: settings, menu groups, toolbar, closing.
#include "app/TDM.h"
#include "db/Query.h"
#include "mainwin/MainSettings.h"
#include "mainwin/MenuTree.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/TestDatabase.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QMdiArea>
#include <QToolBox>
#include <QToolButton>
#include <QtTest>

// Tests the main window's settings, menu groups, toolbar and closing. Each database test works on
// its own test database.
class TestMainWindow : public QObject {
    Q_OBJECT

    int exitRows()
    {
        // Counts the log rows of type 退出; each confirmed close adds one. Query is built without a
        // connection name.
        Query q;
        q.setSql(QStringLiteral("select count(*) from Bd_系统日志 where 操作类型='退出'"));
        q.open();
        return q.value(0).toInt();
    }

private slots:
    void defaultsWhenOptionIniIsMissing()
    {
        // The file does not exist, so every field takes its default. The picture path is built
        // under the app directory passed as the second argument.
        const MainSettings s = MainSettings::read(QStringLiteral("/nonexistent/Option.ini"), QStringLiteral("/opt/t"));
        QCOMPARE(s.fontSize, 9);
        QCOMPARE(s.fontName, QStringLiteral("仿宋_GB2312"));
        QCOMPARE(s.backdropColor, 16579836);
        QCOMPARE(s.picturePath, QStringLiteral("/opt/t/Picture/image1.jpg"));
        QCOMPARE(s.beginColor, 15513994);
        QCOMPARE(s.endColor, 16777215);
        QCOMPARE(s.titleText, QStringLiteral("Tabulon平台"));
        QCOMPARE(s.recentRowCount, QStringLiteral("300"));
        // Shutdown, auto-clear and backdrop-only are all off by default.
        QVERIFY(!s.shutdownEnabled && !s.clearScreen && !s.backdropOnly);
    }

    // The power-off time is a time of day, also where the file holds a date before it.
    void shutdownTimeOfEitherForm_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QTime>("time");
        QTest::newRow("time") << "22:30:00" << QTime(22, 30);
        QTest::newRow("date and time") << "2008-4-7 22:30:00" << QTime(22, 30);
        // Slashes, a one-digit hour and no seconds still give the time of day; any date part is
        // ignored.
        QTest::newRow("date and time without seconds") << "2008/04/07 7:05" << QTime(7, 5);
    }
    void shutdownTimeOfEitherForm()
    {
        QFETCH(QString, written);
        QFETCH(QTime, time);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("Option.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // IfExit=1 turns the shutdown on. The time line is written exactly as the data row gives
        // it.
        f.write(QStringLiteral("[ExitWindows]\r\nIfExit=1\r\ntime=%1\r\n").arg(written).toUtf8());
        f.close();
        const MainSettings s = MainSettings::read(f.fileName(), dir.path());
        QVERIFY(s.shutdownEnabled);
        QCOMPARE(s.shutdownTime, time);
    }

    void menuTreeEdgeCases_data() { addBackendRows(); }
    void menuTreeEdgeCases()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        DeliveredDatabase::create(db.connectionName(), db.dialect());
        // With no main menu rows, the tree has no groups.
        Query::exec(db.connectionName(), {QStringLiteral("delete from Bd_2建立系统主菜单")});
        QVERIFY(MenuTree::read(db.connectionName(), db.dialect()).groups.isEmpty());
        // The doubled quote is SQL escaping; the group caption reads back with a single quote
        // (332).
        Query::exec(db.connectionName(), {QStringLiteral("insert into Bd_2建立系统主菜单 (主菜单名称) values ('O''Neil的表')")});
        Query::exec(db.connectionName(), {QStringLiteral("insert into Bd_2建立系统主菜单 (主菜单名称) values ('空组')")});
        Query::exec(db.connectionName(),
                    {QStringLiteral("insert into Bd_3建立系统子菜单 (主菜单名称, 子菜单名称) values ('O''Neil的表', '销售记录')")});
        const MenuTree::Result r = MenuTree::read(db.connectionName(), db.dialect());
        QVERIFY(r.error.isEmpty());
        QCOMPARE(r.groups.size(), 2);
        QCOMPARE(r.groups[0].caption, QStringLiteral("O'Neil的表"));
        QCOMPARE(r.groups[0].items, QStringList{QStringLiteral("销售记录")});
        // A group without submenu rows is still listed, with an empty item list.
        QVERIFY(r.groups[1].items.isEmpty());
    }

    void windowShowsMenuToolbarAndAsksBeforeClosing()
    {
        TestDatabase db(Backend::Sqlite);
        TDM dm(db.directory());
        DeliveredDatabase::create(dm.connectionName(), dm.dialect());
        ScriptedUiServices script;
        TMainForm form(dm);
        QCOMPARE(form.windowTitle(), QStringLiteral("Tabulon平台"));
        QCOMPARE(form.session().RecentRowCount, QStringLiteral("300"));
        auto* groups = form.findChild<QToolBox*>(QStringLiteral("RzGroupBar1"));
        QVERIFY(groups);
        // The delivered database gives five groups, and the first is 系统管理.
        QCOMPARE(groups->count(), 5);
        QCOMPARE(groups->itemText(0), QStringLiteral("系统管理"));
        QVERIFY(form.findChild<QToolButton*>(QStringLiteral("Item_1建立系统表格")));
        QCOMPARE(form.toolButton(QStringLiteral("SaveBtn1"))->text(), QStringLiteral("保存"));
        QCOMPARE(form.toolButton(QStringLiteral("FirstRecordBtn"))->toolTip(), QStringLiteral("复制第一条数据到编辑区 快捷键F1"));
        QCOMPARE(form.autoClearBox()->text(), QStringLiteral("自动清屏    "));
        // Nobody is logged in yet.
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("RzFieldStatus3"))->text(), QStringLiteral("当前操作人:"));

        // The auto-clear box goes to Option.ini at once.
        form.autoClearBox()->click();
        // Clicking the auto-clear box writes Option.ini immediately, and reading it back shows
        // clearScreen on.
        QVERIFY(QFile::exists(dm.appFile(QStringLiteral("\\Option.ini"))));
        QVERIFY(MainSettings::read(dm.appFile(QStringLiteral("\\Option.ini")), dm.AppDir).clearScreen);

        QStringList opened;
        // Replaces opening an item with recording its caption, so the click at 364 only shows
        // which item was asked for.
        form.setItemHandler([&](const QString& c) { opened << c; });
        form.findChild<QToolButton*>(QStringLiteral("Item_销售记录"))->click();
        QCOMPARE(opened, QStringList{QStringLiteral("销售记录")});

        // Cancel on the exit question keeps the window open and writes no 退出 row. Ok then closes
        // it and writes exactly one.
        script.answers.push_back(UiServices::Answer::Cancel);
        QVERIFY(!form.close());
        QCOMPARE(exitRows(), 0);
        QCOMPARE(script.last()->text, QStringLiteral("您确实要退出本系统吗？"));
        QCOMPARE(script.last()->caption, QStringLiteral("提示！"));
        script.answers.push_back(UiServices::Answer::Ok);
        QVERIFY(form.close());
        QCOMPARE(exitRows(), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
