// "撤销": the window lists the undoable steps newest first and undoes the
// chosen one; the menu of 工具 offers it, also in a database of an earlier
// version once the program has started on it.
#include "admin/TUndoFrm.h"
#include "app/TDM.h"
#include "app/dispatch/MenuDispatch.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/RecordWrites.h"
#include "db/journal/UndoJournal.h"
#include "db/maintenance/PreRestoreBackup.h"
#include "mainwin/TMainForm.h"
#include "platform/Shell.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "support/TestHost.h"
#include "tabledesign/DeliveredDatabase.h"
#include "tabledesign/SchemaOperations.h"
#include "users/LoginCheck.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QtTest>

namespace {

// Reads every row of Bd_销售记录 on the fixture's connection through rowsByKey. The tests compare
// these lists whole, so any added row, lost row or changed value fails the comparison.
QList<QVariantList> salesRows(AppFixture& app)
{
    return rowsByKey(app.dm().connectionName(), QStringLiteral("Bd_销售记录"));
}

// Counts the submenu rows named caption under the main menu 工具. The tests expect 1 where the item
// is offered once and 0 where it was removed.
int menuItems(AppFixture& app, const QString& caption)
{
    // The caption is bound as the parameter A rather than pasted into the SQL text.
    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select count(*) from Bd_3建立系统子菜单 where 主菜单名称='工具' and 子菜单名称=:A"));
    q.setParam(QStringLiteral("A"), caption);
    q.open();
    return q.value(0).toInt();
}

} // namespace

// Each test opens its own fixture, except the first three, which open one per backend row. Undo
// steps are driven through TUndoFrm's StepGrid and BitBtn1Click. Scripted answers and messages
// stand in for the user.
class TestUndoWindow : public QObject {
    Q_OBJECT

private slots:
    void undoesTheChosenStep_data() { addBackendRows(); }
    void undoesTheChosenStep()
    {
        QFETCH(int, backend);
        // Opens the fixture for the backend of this data row. The two deleteSet calls below each
        // write one undo step to the journal.
        OPEN_APP_FIXTURE(app, backend);
        const QString c = app.dm().connectionName();
        // Snapshot before any change; the last undo must bring the table back to exactly this.
        const QList<QVariantList> before = salesRows(app);
        // Two deletes by two different users give two steps. The first removes 1 row and the
        // second removes 2, so 4 rows become 1, as checked at 61.
        RecordWrites::deleteSet(c, app.dm().dialect(), QStringLiteral("Bd_销售记录"), QStringLiteral("where  客户 = '上海化工厂'"),
                                QStringLiteral("张三"));
        RecordWrites::deleteSet(c, app.dm().dialect(), QStringLiteral("Bd_销售记录"), QStringLiteral("where  客户 = '北京燃气公司'"),
                                QStringLiteral("李四"));
        const QList<QVariantList> afterBoth = salesRows(app);
        QCOMPARE(afterBoth.size(), 1);

        // The window fills StepGrid from the journal when it is built. Later changes appear only
        // because the window refreshes the grid after an undo.
        TUndoFrm dlg(app.host());
        QCOMPARE(dlg.StepGrid->rowCount(), 2);
        // Newest first: when, who, what, table, rows.
        QCOMPARE(dlg.StepGrid->item(0, 1)->text(), QStringLiteral("李四"));
        // Column 2 shows the kind of step; deleteSet gives 删除集. Column 3 shows the table name
        // without its Bd_ prefix.
        QCOMPARE(dlg.StepGrid->item(0, 2)->text(), QStringLiteral("删除集"));
        QCOMPARE(dlg.StepGrid->item(0, 3)->text(), QStringLiteral("销售记录"));
        // The row count of the newest step: its delete removed 2 rows.
        QCOMPARE(dlg.StepGrid->item(0, 4)->text(), QStringLiteral("2"));
        QCOMPARE(dlg.StepGrid->item(1, 1)->text(), QStringLiteral("张三"));

        // The older step first: only its row comes back.
        dlg.StepGrid->selectRow(1);
        // The queued Cancel answers the confirmation of the first click, so that click undoes
        // nothing (76). The second click finds no queued answer and goes ahead.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        dlg.BitBtn1Click();
        QCOMPARE(salesRows(app), afterBoth);
        dlg.BitBtn1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("撤销完毕!"));
        // Undoing the older step brings back only its 1 row: 1 + 1 = 2.
        QCOMPARE(salesRows(app).size(), 2);
        // Still two rows: the undone step leaves the list and the undo itself enters at the top as
        // a 撤销 step, made by admin. Row 1 is now the newer delete.
        QCOMPARE(dlg.StepGrid->rowCount(), 2);
        QCOMPARE(dlg.StepGrid->item(0, 2)->text(), QStringLiteral("撤销"));
        QCOMPARE(dlg.StepGrid->item(0, 1)->text(), QStringLiteral("admin"));
        dlg.StepGrid->selectRow(1);
        dlg.BitBtn1Click();
        // Undoing the remaining delete adds its 2 rows, and the table again equals the snapshot
        // taken before both deletes.
        QCOMPARE(salesRows(app), before);
        // Each completed undo writes one 撤销 row to the log. Neither the cancelled click nor the
        // refused undo adds one.
        QCOMPARE(app.logRows(QStringLiteral("撤销")), 2);
    }

    // A 编号 used again: the undo says why and changes nothing.
    void refusalChangesNothing_data() { addBackendRows(); }
    void refusalChangesNothing()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString c = app.dm().connectionName();
        // Takes the 编号 of the last row. Deleting it and then inserting a new row with the same 编号
        // means the undo would bring back a duplicate key.
        const qlonglong key = salesRows(app).last().at(0).toLongLong();
        RecordWrites::deleteSet(c, app.dm().dialect(), QStringLiteral("Bd_销售记录"),
                                QStringLiteral("where  编号 = %1").arg(key), QStringLiteral("张三"));
        Query::exec(c, {QStringLiteral("insert into Bd_销售记录 (编号, 客户) values (%1, '新客户')").arg(key)});
        const QList<QVariantList> now = salesRows(app);
        TUndoFrm dlg(app.host());
        // No row is selected; the only listed step is the one the click tries to undo. The refusal
        // text names the reused 编号.
        dlg.BitBtn1Click();
        QCOMPARE(app.script().last()->text,
                 QStringLiteral("没有撤销，数据没有改变。\n编号为%1的数据已经存在（这个编号又被使用了），不能撤销。").arg(key));
        QCOMPARE(salesRows(app), now);
        // A refused step stays in the list and is not logged.
        QCOMPARE(dlg.StepGrid->rowCount(), 1);
        QCOMPARE(app.logRows(QStringLiteral("撤销")), 0);
    }

    // A restore is undone by restoring the backup taken before it: asked
    // first, the program ends and Restore starts with that file. A backup
    // that is gone is refused and nothing starts.
    void restoreStepStartsRestoreWithItsBackup_data()
    {
        QTest::addColumn<QString>("kept");   // how the step names the backup
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("starts");
        QTest::newRow("path") << "path" << true << true << true;
        QTest::newRow("name in the folder") << "name" << true << true << true;
        QTest::newRow("cancelled") << "path" << true << false << false;
        QTest::newRow("backup gone") << "path" << false << true << false;
    }
    void restoreStepStartsRestoreWithItsBackup()
    {
        QFETCH(QString, kept);
        QFETCH(bool, fileThere);
        QFETCH(bool, confirmed);
        QFETCH(bool, starts);
        // Uses SQLite only; where the fixture cannot open, the test is skipped with the fixture's
        // reason.
        AppFixture app(Backend::Sqlite, false);
        if (!app.isOpen())
            QSKIP(qPrintable(app.skipReason()));
        // The host is cast to TestHost only to read its ended flag after the click.
        auto& host = static_cast<TestHost&>(app.host());
        const QString c = app.dm().connectionName();
        const QString folder = PreRestoreBackup::folder(app.appDir());
        QVERIFY(QDir().mkpath(folder));
        // The backup file name comes from PreRestoreBackup::fileNameFor for a fixed moment, placed
        // in the backup folder of the app directory.
        const QString file = QDir(folder).filePath(PreRestoreBackup::fileNameFor(QDateTime(QDate(2026, 3, 1), QTime(8, 0))));
        // When fileThere is false the file is never written, so the step points at a backup that
        // does not exist.
        if (fileThere) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("backup");
        }
        UndoJournal::recordRestore(c, QStringLiteral("admin"), kept == QLatin1String("name") ? QFileInfo(file).fileName() : file);
        const QList<QVariantList> rows = salesRows(app);

        // RecordingShell records launches instead of starting programs. The instance is reset to
        // nullptr at 154, so nothing keeps pointing at this local object after the test.
        RecordingShell shell;
        Shell::setInstance(&shell);
        TUndoFrm dlg(host);
        QCOMPARE(dlg.StepGrid->rowCount(), 1);
        QCOMPARE(dlg.StepGrid->item(0, 2)->text(), QStringLiteral("数据恢复"));
        // Cancel declines the confirmation. Without it the confirmation is accepted.
        if (!confirmed)
            app.script().answers.push_back(UiServices::Answer::Cancel);
        dlg.BitBtn1Click();
        Shell::setInstance(nullptr);

        // A launch happens only when the backup exists and the user confirms. In that same case
        // the host is told to end (ended).
        QCOMPARE(shell.calls.size(), size_t(starts ? 1 : 0));
        QCOMPARE(host.ended, starts);
        if (starts) {
            // The restore program is started with --start-main and --file, followed by the full
            // backup path, even when the step stored only the name.
            QCOMPARE(shell.calls[0].program, app.dm().restoreProgram());
            QCOMPARE(shell.calls[0].args, (QStringList{QStringLiteral("--start-main"), QStringLiteral("--file"), file}));
            // The first message is the OK/Cancel question, and it names the file.
            QVERIFY(app.script().messages[0].text.contains(file));
            QCOMPARE(app.script().messages[0].buttons, UiServices::Buttons::OkCancel);
        }
        // For a missing backup the refusal is the only message; no confirmation is asked.
        if (!fileThere) {
            QCOMPARE(app.script().messages.size(), size_t(1));
            QCOMPARE(app.script().last()->text,
                     QStringLiteral("没有撤销，数据没有改变。\n这次数据恢复以前的备份文件“%1”已经不存在。").arg(file));
        }
        // In every case the data stays unchanged and the step remains listed.
        QCOMPARE(salesRows(app), rows);
        QCOMPARE(dlg.StepGrid->rowCount(), 1);
        // The journal itself cannot undo it.
        QVERIFY_THROWS_EXCEPTION(DbError, UndoJournal::undo(c, app.dm().dialect(),
                                                            UndoJournal::recentSteps(c, app.dm().dialect()).at(0).id,
                                                            QStringLiteral("admin")));
    }

    void menuOffersIt()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        QCOMPARE(menuItems(app, QStringLiteral("撤销")), 1);
        // Accepts the dialog named UndoFrm and returns -1 for any other. shownDialogs then proves
        // that exactly this one window opened from the menu item.
        app.script().modalHandlers.push_back([](QDialog* d) {
            return d->objectName() == QLatin1String("UndoFrm") ? int(QDialog::Accepted) : -1;
        });
        MenuDispatch(app.dm(), *app.mainForm()).GroupItemClick(QStringLiteral("撤销"));
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("UndoFrm")});
    }

    // A database of an earlier version gets the journal and the menu item once.
    void earlierDatabaseGetsTheJournal()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        const QString c = app.dm().connectionName();
        // Drops the four journal tables, both the Bd_ data tables and the Bsys_ definition tables.
        // Together with removing the menu item, this makes the database look like one from before
        // the journal.
        for (const QString& t : {QStringLiteral("Bd_7撤销日志"), QStringLiteral("Bsys_7撤销日志"), QStringLiteral("Bd_8撤销内容"),
                                 QStringLiteral("Bsys_8撤销内容")})
            Query::exec(c, {QStringLiteral("drop table ") + t});
        Query::exec(c, {QStringLiteral("delete from Bd_3建立系统子菜单 where 子菜单名称='撤销'")});
        // ensureUndoJournal recreates the journal, empty (199), and adds the menu item once (198).
        DeliveredDatabase::ensureUndoJournal(c, app.dm().dialect());
        QCOMPARE(menuItems(app, QStringLiteral("撤销")), 1);
        QCOMPARE(app.db().count(UndoJournal::stepsTable()), 0);
        // Once there, a removed menu item stays removed.
        Query::exec(c, {QStringLiteral("delete from Bd_3建立系统子菜单 where 子菜单名称='撤销'")});
        // With the journal already present, ensureUndoJournal does not add the menu item again, so
        // a removal by the user lasts.
        DeliveredDatabase::ensureUndoJournal(c, app.dm().dialect());
        QCOMPARE(menuItems(app, QStringLiteral("撤销")), 0);
    }

    // A database of an earlier version, without the right 撤销: the start-up
    // adds it, admin holding it, and the login reads it.
    void earlierDatabaseGetsTheRight_data() { addBackendRows(); }
    void earlierDatabaseGetsTheRight()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString c = app.dm().connectionName();
        const SqlDialect& dialect = app.dm().dialect();
        // Adds a second user. It ends up as the only user without the right, so the count at 233
        // is 1.
        Query::exec(c, {QStringLiteral("insert into Bd_用户注册 (用户名称) values ('zhang')")});
        // VIEW11 is dropped before the user table is rebuilt without the 撤销 field. It is recreated
        // at 221 without the 撤销 column, as in an earlier database.
        Query::exec(c, {QStringLiteral("drop view VIEW11")});
        QList<FieldDef> defs = SchemaOperations::readDefinitions(c, QStringLiteral("用户注册"));
        defs.removeIf([](const FieldDef& d) { return d.name == QStringLiteral("撤销"); });
        SchemaOperations::writeDefinitions(c, QStringLiteral("用户注册"), defs);
        // true agrees to losing the values of the removed field.
        SchemaOperations::rebuildDataTable(c, dialect, QStringLiteral("用户注册"), defs, true);
        Query::exec(c, {QStringLiteral("create view VIEW11 as select u.用户名称, u.用户密码, u.添加, u.删除, u.删除集, u.保存, u.查询,"
                                       " u.汇总, u.导出, u.导入, u.打印, u.设计, u.习惯输入法, m.主菜单名称"
                                       " from Bd_用户注册 u join Bd_5用户菜单权限 m on lower(m.用户名称) = lower(u.用户名称)")});

        DeliveredDatabase::ensureUndoRight(c, dialect);
        // The second call must not add the field again or change anyone's right.
        DeliveredDatabase::ensureUndoRight(c, dialect);   // once only
        // Logs in as admin with an empty password; the grant's rights must show 撤销 as held.
        const std::optional<LoginGrant> admin = LoginCheck::check(app.dm(), QStringLiteral("admin"), QString());
        QVERIFY(admin);
        QCOMPARE(admin->rights.value(QStringLiteral("撤销")), true);
        Query q(c);
        q.setSql(QStringLiteral("select count(*) from Bd_用户注册 where 撤销 = 0 or 撤销 is null"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 1);   // zhang
        // The added field goes at the end of the definitions.
        QCOMPARE(SchemaOperations::readDefinitions(c, QStringLiteral("用户注册")).last().name, QStringLiteral("撤销"));
    }

    // The toolbar's button opens the same window.
    void toolbarOpensIt()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        // Rejects whatever dialog opens; only the name recorded in shownDialogs matters.
        app.script().modalHandlers.push_back([](QDialog*) { return int(QDialog::Rejected); });
        app.mainForm()->BtnUndoClick();
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("UndoFrm")});
    }
};

QTEST_MAIN(TestUndoWindow)
#include "tst_undo_window.moc"
