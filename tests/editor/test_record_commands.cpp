// The main window's record commands on the open editor.
#include "EditorRig.h"
#include "app/TDM.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QtTest>

namespace {

// Table name given to the rig. SQL in these tests reaches it as Bd_销售, and log texts name it 销售表格.
const QString kTable = QStringLiteral("销售");

// 名称 (VarChar), 数量 (Int), 单价 (Float); rows are (名称, 数量, 单价) oldest first.
TTabulonFrm* openSales(AppFixture& app, const QList<QStringList>& rows)
{
    // Rows are inserted in list order, so the last one given is the newest and comes first in the
    // editor.
    EditorRig::createTable(app, kTable,
                           {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar")),
                            EditorRig::field(QStringLiteral("数量"), QStringLiteral("Int")),
                            EditorRig::field(QStringLiteral("单价"), QStringLiteral("Float"))});
    for (const QStringList& r : rows)
        EditorRig::addRow(app, kTable, {QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("单价")}, r);
    return EditorRig::open(app, kTable);
}

// Counts the rows in the table itself rather than in the editor's data set, so it also sees rows
// the editor does not show.
int rows(AppFixture& app)
{
    return EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_") + kTable).toInt();
}

// Returns the 原始记录 of the newest log row of the given 操作类型, picked by the highest 编号. It returns
// an empty string when there is no such row.
QString lastLogText(AppFixture& app, const QString& type)
{
    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select 原始记录 from Bd_系统日志 where 操作类型=:A order by 编号 desc"));
    q.setParam(QStringLiteral("A"), type);
    q.open();
    return q.isEmpty() ? QString() : q.text(0);
}

// Puts the texts into the edit boxes in field order. texts must have no more entries than there
// are boxes, because at() is not range-checked.
void fill(TTabulonFrm* e, const QStringList& texts)
{
    for (int k = 0; k < texts.size(); ++k)
        e->FieldEdits.at(k)->setText(texts.at(k));
}

} // namespace

class TestRecordCommands : public QObject {
    Q_OBJECT

private slots:
    void addWithAndWithoutAutoClear_data()
    {
        // Auto-clear is tried both on and off on SQLite; PostgreSQL runs only the case that keeps
        // the boxes.
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("autoClear");
        QTest::newRow("SQLite, keep") << int(Backend::Sqlite) << false;
        QTest::newRow("SQLite, clear") << int(Backend::Sqlite) << true;
        QTest::newRow("PostgreSQL, keep") << int(Backend::Postgres) << false;
    }
    void addWithAndWithoutAutoClear()
    {
        QFETCH(int, backend);
        QFETCH(bool, autoClear);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {});
        app.mainForm()->autoClearBox()->setChecked(autoClear);
        // The blanks around 甲 must be trimmed before it is stored, as the select below checks.
        fill(e, {QStringLiteral("  甲  "), QStringLiteral("12"), QStringLiteral("7.5")});
        app.mainForm()->EditBtn1Click();
        QCOMPARE(rows(app), 1);
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 名称 from Bd_销售")).toString(), QStringLiteral("甲"));
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
        QCOMPARE(e->Edit2->text(), QStringLiteral("数据信息添加成功!"));
        // The add writes a 添加 log row whose 原始记录 names the table.
        QCOMPARE(lastLogText(app, QStringLiteral("添加")), QStringLiteral("销售表格"));
        // With auto-clear on, the boxes are emptied after a successful add; otherwise 12 stays.
        QCOMPARE(e->FieldEdits.at(1)->text(), autoClear ? QString() : QStringLiteral("12"));
    }

    void lettersInAnIntFieldAddNothing_data() { addBackendRows(); }
    void lettersInAnIntFieldAddNothing()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {});
        // "12a" cannot go into the Int field 数量.
        fill(e, {QStringLiteral("乙"), QStringLiteral("12a"), QStringLiteral("1")});
        app.script().messages.clear();
        app.mainForm()->EditBtn1Click();
        QCOMPARE(rows(app), 0);
        // There must be one message only, and no row or log is written.
        QCOMPARE(app.script().messages.size(), size_t(1));
        // The fixed text first, then the field and the reason.
        const QStringList lines = app.script().last()->text.split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("数据不合法，没有输入成功,请重新输入!"));
        QVERIFY2(lines.value(1).contains(QStringLiteral("数量")), qPrintable(app.script().last()->text));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示!"));
        // The box keeps what was typed so that it can be corrected.
        QCOMPARE(e->FieldEdits.at(1)->text(), QStringLiteral("12a"));
        QCOMPARE(app.logRows(QStringLiteral("添加")), 0);
    }

    // Another program holds the database for longer than the add waits and
    // tries again: the add is refused with the engine's reason under the
    // fixed message, and nothing is written.
    void addOnABusyDatabaseSaysWhy()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openSales(app, {{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1.5")}});
        // The add gives up after 50 ms of waiting for the lock, well inside the 2.5 s the other
        // connection holds it.
        Query::exec(app.dm().connectionName(), {QStringLiteral("pragma busy_timeout=50")});
        QSemaphore held;
        const QString file = app.db().sqliteFile();
        // A second connection on another thread opens the same file and takes the write lock with
        // begin immediate. It then signals, holds the lock for 2.5 s and rolls back.
        std::unique_ptr<QThread> other(QThread::create([file, &held] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
                db.setDatabaseName(file);
                db.open();
                QSqlQuery q(db);
                q.exec(QStringLiteral("begin immediate"));
                held.release();
                QThread::msleep(2500);
                q.exec(QStringLiteral("rollback"));
                db.close();
            }
            // Runs after the block has destroyed db and q, as removeDatabase expects no object to
            // be using the connection any more.
            QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        }));
        other->start();
        // Blocks until the lock is held, so the add is sure to meet a locked database.
        held.acquire();
        app.script().messages.clear();
        fill(e, {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("2.5")});
        app.mainForm()->EditBtn1Click();
        // Joins the thread before the checks, so the lock is released before the row count is
        // read.
        other->wait();
        QVERIFY(app.script().last());
        const QStringList lines = app.script().last()->text.split('\n');
        QCOMPARE(lines.first(), QStringLiteral("数据不合法，没有输入成功,请重新输入!"));
        // The message has exactly two lines: the fixed text, then the engine's reason, which
        // contains "locked".
        QVERIFY2(lines.size() == 2 && lines.last().contains(QLatin1String("locked")), qPrintable(app.script().last()->text));
        // Only the row added at opening exists.
        QCOMPARE(rows(app), 1);
    }

    void floatIsShownAndSavedWithTwoDecimals_data() { addBackendRows(); }
    void floatIsShownAndSavedWithTwoDecimals()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {{QStringLiteral("丙"), QStringLiteral("3"), QStringLiteral("3.14159")}});
        // Column 3, 单价, shows 3.14159 rounded to two decimals.
        QCOMPARE(e->DBGrid1->model()->index(0, 3).data().toString(), QStringLiteral("3.14"));
        // A click on a cell loads that row into the edit area, where the float is already rounded.
        e->DBGrid1CellClick(e->DBGrid1->model()->index(0, 1));
        QCOMPARE(e->FieldEdits.at(2)->text(), QStringLiteral("3.14"));
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("丙"));
        // The stamp is set far back so that the save's restamp shows as a later year.
        Query::exec(app.dm().connectionName(), {QStringLiteral("update Bd_销售 set 修改日期='2000-01-01 00:00:00'")});
        app.mainForm()->SaveBtn1Click();
        QCOMPARE(e->Edit2->text(), QStringLiteral("数据信息修改成功!"));
        // Saving writes the box's text, so 3.14 is stored instead of 3.14159.
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 单价 from Bd_销售")).toDouble(), 3.14);
        QVERIFY(EditorRig::scalar(app, QStringLiteral("select 修改日期 from Bd_销售")).toDateTime().date().year() > 2000);
        QCOMPARE(lastLogText(app, QStringLiteral("修改")), QStringLiteral("销售表格"));
    }

    // Save writes the row whose values the edit area holds, whatever row is
    // selected when it is pressed; the edit area keeps what was typed.
    void saveWritesTheLoadedRow_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("move");
        QTest::newRow("SQLite, arrow key") << int(Backend::Sqlite) << QStringLiteral("arrow");
        QTest::newRow("SQLite, a delete moved the selection") << int(Backend::Sqlite) << QStringLiteral("delete");
        QTest::newRow("PostgreSQL, arrow key") << int(Backend::Postgres) << QStringLiteral("arrow");
    }
    void saveWritesTheLoadedRow()
    {
        QFETCH(int, backend);
        QFETCH(QString, move);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1")},
                                          {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("2")},
                                          {QStringLiteral("丙"), QStringLiteral("3"), QStringLiteral("3")}});
        QAbstractItemModel* m = e->DBGrid1->model();
        // Column 0 read in EditRole gives the 编号 of the newest row, 丙, which the click then loads.
        const qlonglong loaded = m->index(0, 0).data(Qt::EditRole).toLongLong();   // 丙, the newest
        QTest::mouseClick(e->DBGrid1->viewport(), Qt::LeftButton, {},
                          e->DBGrid1->visualRect(m->index(0, 1)).center());
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("丙"));
        QCOMPARE(e->loadedKey(), loaded);
        // The edit area's tab names the loaded 编号.
        QCOMPARE(e->RzTabControl1->tabText(0), QStringLiteral("数据编辑区（编号%1）").arg(loaded));
        e->FieldEdits.at(0)->setText(QStringLiteral("改"));

        e->DBGrid1->setFocus();
        // Down moves the grid's selection to 乙 but must not reload the edit area.
        QTest::keyClick(e->DBGrid1, Qt::Key_Down);
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("乙"));
        if (move == QLatin1String("delete")) {
            app.mainForm()->RecycleBtn1Click();   // answered OK: 乙 goes, 甲 is selected
            QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("甲"));
        }
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("改"));   // the typed text stays
        app.script().messages.clear();
        app.mainForm()->SaveBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // The typed name lands on the loaded row, 丙's 编号, and not on the selected row. 甲 stays
        // untouched, and 改 appears exactly once.
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 名称 from Bd_销售 where 编号=%1").arg(loaded)).toString(),
                 QStringLiteral("改"));
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_销售 where 名称='甲'")).toInt(), 1);
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_销售 where 名称='改'")).toInt(), 1);
        QCOMPARE(e->Edit2->text(), QStringLiteral("数据信息修改成功!"));
        QCOMPARE(app.logRows(QStringLiteral("修改")), 1);
    }

    // Without a loaded row, or when it is gone, save says so and writes nothing.
    void saveWithoutALoadedRowWritesNothing_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");   // its first line
        // Every situation runs on both engines; the totals case runs only on SQLite.
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const QByteArray n = b == int(Backend::Sqlite) ? "SQLite, " : "PostgreSQL, ";
            QTest::newRow(n + "empty grid") << b << QStringLiteral("empty") << QStringLiteral("编辑区中没有要修改的数据，没有修改!");
            QTest::newRow(n + "nothing loaded") << b << QStringLiteral("none") << QStringLiteral("编辑区中没有要修改的数据，没有修改!");
            // %1 is filled with the 编号 of the deleted row.
            QTest::newRow(n + "row gone") << b << QStringLiteral("gone") << QStringLiteral("编号为%1的数据已经不存在，没有修改!");
        }
        QTest::newRow("SQLite, totals row loaded") << int(Backend::Sqlite) << QStringLiteral("totals")
                                                   << QStringLiteral("编辑区中没有要修改的数据，没有修改!");
    }
    void saveWithoutALoadedRowWritesNothing()
    {
        QFETCH(int, backend);
        QFETCH(QString, situation);
        QFETCH(QString, message);
        OPEN_APP_FIXTURE(app, backend);
        QList<QStringList> rowsIn;
        // Every situation except "empty" opens with two rows.
        if (situation != QLatin1String("empty"))
            rowsIn = {{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1")},
                      {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("2")}};
        TTabulonFrm* e = openSales(app, rowsIn);
        // key stays 0 unless a row is deleted, and only the "gone" message uses it.
        qlonglong key = 0;
        if (situation == QLatin1String("gone")) {
            e->DBGrid1CellClick(e->DBGrid1->model()->index(0, 1));
            key = e->loadedKey();
            // The loaded row is deleted directly in the table while the editor still holds it.
            Query::exec(app.dm().connectionName(), {QStringLiteral("delete from Bd_销售 where 编号=%1").arg(key)});
        } else if (situation == QLatin1String("totals")) {
            app.mainForm()->ViewBtn1Click();   // every row, then the totals row
            // last() moves onto the totals row, and GridToData then loads it into the edit area as
            // if it were a row.
            e->ADOQuery1->last();
            e->GridToData();
        }
        // The typed values are valid, so only the missing row can be the reason the save is
        // refused.
        fill(e, {QStringLiteral("丁"), QStringLiteral("1"), QStringLiteral("2")});
        const int before = rows(app);
        app.script().messages.clear();
        app.mainForm()->SaveBtn1Click();
        QVERIFY(app.script().last());
        // Only the first line is compared; the %1 form gets the key filled in.
        QCOMPARE(app.script().last()->text.split('\n').value(0), message.contains('%') ? message.arg(key) : message);
        QCOMPARE(rows(app), before);
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_销售 where 名称='丁'")).toInt(), 0);
        QCOMPARE(app.logRows(QStringLiteral("修改")), 0);
        // The status must not claim success.
        QCOMPARE(e->Edit2->text() == QStringLiteral("数据信息修改成功!"), false);
    }

    void gridEditIsPostedAlone()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openSales(app, {{QStringLiteral("戊"), QStringLiteral("3"), QStringLiteral("1")}});
        QAbstractItemModel* m = e->DBGrid1->model();
        // 数量 (column 2) is editable in the grid; 编号 (column 0) is not.
        QVERIFY(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));
        // setData puts the data set into editing and shows 42 before anything is written.
        QVERIFY(m->setData(m->index(0, 2), QStringLiteral("42")));
        QVERIFY(e->ADOQuery1->isEditing());
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("42"));
        // The edit boxes hold other values. The save must post only the grid's pending edit and
        // leave 名称 as 戊.
        fill(e, {QStringLiteral("ignored"), QStringLiteral("1"), QStringLiteral("1")});
        // The stamp before the grid's write, compared as text afterwards.
        const QString stamp = EditorRig::scalar(app, QStringLiteral("select 修改日期 from Bd_销售")).toString();
        app.mainForm()->SaveBtn1Click();
        QVERIFY(!e->ADOQuery1->isEditing());
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 数量 from Bd_销售")).toInt(), 42);
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 名称 from Bd_销售")).toString(), QStringLiteral("戊"));
        // The grid's write stamps the row as every write does (never back in time).
        QVERIFY(EditorRig::scalar(app, QStringLiteral("select 修改日期 from Bd_销售")).toString() >= stamp);
        // A grid post writes no 修改 log and leaves the status text from the opening unchanged.
        QCOMPARE(app.logRows(QStringLiteral("修改")), 0);
        QCOMPARE(e->Edit2->text(), QStringLiteral("预显示最近1条"));

        // A cell still being typed in is taken by the save as well.
        const QModelIndex cell = m->index(0, 1);
        e->DBGrid1->setCurrentIndex(cell);
        // An in-place editor is opened and typed into without being committed.
        e->DBGrid1->edit(cell);
        auto* editor = e->DBGrid1->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("己"));
        // Save first takes the open editor's text, so 名称 becomes 己, again with no log row.
        app.mainForm()->SaveBtn1Click();
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 名称 from Bd_销售")).toString(), QStringLiteral("己"));
        QCOMPARE(app.logRows(QStringLiteral("修改")), 0);

        // Without the save right the grid cannot be typed into.
        EditorRig::close(app);
        // With SaveBtn1 hidden, a reopened editor makes the grid cells read-only while the edit
        // boxes stay usable.
        app.mainForm()->setToolButtonShown(QStringLiteral("SaveBtn1"), false);
        e = EditorRig::open(app, kTable);
        QVERIFY(!(e->DBGrid1->model()->flags(e->DBGrid1->model()->index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(e->FieldEdits.at(0)->isEnabled() && !e->FieldEdits.at(0)->isReadOnly());
    }

    void copyRowCommands()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openSales(app, {{QStringLiteral("旧"), QStringLiteral("1"), QStringLiteral("1")},
                                          {QStringLiteral("中"), QStringLiteral("2"), QStringLiteral("2")},
                                          {QStringLiteral("新"), QStringLiteral("3"), QStringLiteral("3")}});
        // The grid lists 新, 中 and 旧 from the top.
        TMainForm* f = app.mainForm();
        // Last goes to the oldest row, grid row 2, and loads it.
        f->LastRecordBtn1Click();
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("旧"));
        QCOMPARE(e->DBGrid1->currentIndex().row(), 2);
        f->NextRecordBtn1Click();   // stays on the last row
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("旧"));
        f->PreviousRecordBtn1Click();
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("中"));
        f->FirstRecordBtnClick();
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("新"));
        // The Float box shows 3 as 3.00.
        QCOMPARE(e->FieldEdits.at(2)->text(), QStringLiteral("3.00"));
    }

    void deleteOneWritesTheLogFirst_data() { addBackendRows(); }
    void deleteOneWritesTheLogFirst()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1.5")},
                                          {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("2.25")}});
        // Key of the current row, the newest one, 乙, whose log text is checked below.
        const QString key = e->ADOQuery1->value(0).toString();
        // The queued Cancel answers the confirmation, so nothing is deleted.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        app.mainForm()->RecycleBtn1Click();
        QCOMPARE(rows(app), 2);
        QCOMPARE(app.script().last()->text, QStringLiteral("您确定要删除吗？"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));

        // With no answer queued, the confirmation goes through and 乙 is deleted. The grid and the
        // data set both drop to one row, on 甲.
        app.mainForm()->RecycleBtn1Click();
        QCOMPARE(rows(app), 1);
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
        QCOMPARE(e->DBGrid1->model()->rowCount(), 1);
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("甲"));
        QCOMPARE(e->Edit2->text(), QStringLiteral("数据信息删除成功!"));
        // The log keeps the deleted row's values in brackets: its key, 名称, 数量 and 单价.
        QCOMPARE(lastLogText(app, QStringLiteral("删除")), QStringLiteral("销售表格[%1][乙][2][2.25]").arg(key));

        // A delete that fails keeps the log row written before it.
        Query::exec(app.dm().connectionName(), {QStringLiteral("drop table Bd_销售")});
        app.script().messages.clear();
        app.mainForm()->RecycleBtn1Click();
        QVERIFY(app.script().last()->isError);
        QCOMPARE(app.logRows(QStringLiteral("删除")), 2);
    }

    void deleteSetNeedsAQuery_data() { addBackendRows(); }
    void deleteSetNeedsAQuery()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1")},
                                          {QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("2")},
                                          {QStringLiteral("甲"), QStringLiteral("3"), QStringLiteral("3")}});
        TMainForm* f = app.mainForm();
        f->session().LastQueryCondition = QStringLiteral("where  (名称 in ('甲'))");
        // Choosing a filter field clears the stored condition, so the set delete refuses because
        // no query was made.
        e->RzComboBox1->setCurrentIndex(e->RzComboBox1->findText(QStringLiteral("名称")));   // a filter clears it
        app.script().messages.clear();
        f->BtnRecycleClick();
        QCOMPARE(app.script().last()->text, QStringLiteral("没有进行查询操作，请查询后，删除查询数据"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(rows(app), 3);

        // A stored condition selects 甲. The confirmation counts the 2 matching rows, and the
        // queued Cancel keeps them.
        f->session().LastQueryCondition = QStringLiteral("where  (名称 in ('甲'))");
        app.script().answers.push_back(UiServices::Answer::Cancel);
        f->BtnRecycleClick();
        QCOMPARE(app.script().last()->text, QStringLiteral("您确定要删除这些数据吗？\n共有2条数据将被删除。"));
        QCOMPARE(rows(app), 3);
        // Once confirmed, both 甲 rows go and 乙 remains. One 删除集 log row is written, and the
        // condition is kept.
        f->BtnRecycleClick();
        QCOMPARE(rows(app), 1);
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
        QCOMPARE(e->Edit2->text(), QStringLiteral("数据信息删除成功!"));
        QCOMPARE(app.logRows(QStringLiteral("删除集")), 1);
        QVERIFY(!f->session().LastQueryCondition.isEmpty());

        // A condition on a column that does not exist makes the delete fail with this first line.
        f->session().LastQueryCondition = QStringLiteral("where  (没有的列 in ('甲'))");
        f->BtnRecycleClick();
        QCOMPARE(app.script().last()->text.split('\n').value(0), QStringLiteral("没有修改成功,请重新删除!"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示!"));
    }

    // The totals row of a query is no row of the table: deleting it is refused
    // and nothing is logged.
    void deleteOfTheTotalsRowIsRefused_data() { addBackendRows(); }
    void deleteOfTheTotalsRowIsRefused()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {{QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1")}});
        // ViewBtn1Click adds the totals row. last() moves onto it, and its column 0 holds 0, which
        // is no real 编号.
        app.mainForm()->ViewBtn1Click();
        e->ADOQuery1->last();
        QCOMPARE(e->ADOQuery1->value(0).toInt(), 0);
        app.script().messages.clear();
        // There is exactly one message, the refusal. The table keeps its row, and no 删除 log is
        // written.
        app.mainForm()->RecycleBtn1Click();
        QCOMPARE(app.script().messages.size(), size_t(1));
        QCOMPARE(app.script().last()->text, QStringLiteral("合计行不是表格中的数据，不能删除!"));
        QCOMPARE(rows(app), 1);
        QCOMPARE(app.logRows(QStringLiteral("删除")), 0);
        QVERIFY(e->Edit2->text() != QStringLiteral("数据信息删除成功!"));
    }

    // An add whose row was stored but whose log row failed says that the row is
    // stored, so it is not added twice.
    void addStoredButNotLogged_data() { addBackendRows(); }
    void addStoredButNotLogged()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app, {});
        // Dropping the log table makes the add's log write fail after the row itself is stored.
        Query::exec(app.dm().connectionName(), {QStringLiteral("drop table Bd_系统日志")});
        fill(e, {QStringLiteral("甲"), QStringLiteral("1"), QStringLiteral("1")});
        app.script().messages.clear();
        app.mainForm()->EditBtn1Click();
        QCOMPARE(rows(app), 1);
        QVERIFY(app.script().last());
        const QStringList lines = app.script().last()->text.split('\n');
        // The first line warns against adding again. The second gives the engine's error, which
        // must name 系统日志, matched without regard to case.
        QCOMPARE(lines.value(0), QStringLiteral("数据信息已经添加成功，但刷新表格或写操作日志时出错，请不要重复添加!"));
        QVERIFY2(lines.value(1).contains(QStringLiteral("系统日志"), Qt::CaseInsensitive), qPrintable(lines.value(1)));
        // The grid still shows the stored row.
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
    }

    // A field whose 允许为空 is off takes no empty box, and a text box takes at
    // most its field's width.
    void requiredFieldsAndWidths_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        // The name is empty or blank for an add and empty for a save; blanks are refused the same
        // way as an empty box.
        QTest::newRow("SQLite, add, empty") << int(Backend::Sqlite) << QStringLiteral("add") << QString();
        QTest::newRow("SQLite, add, blanks") << int(Backend::Sqlite) << QStringLiteral("add") << QStringLiteral("   ");
        QTest::newRow("SQLite, save, empty") << int(Backend::Sqlite) << QStringLiteral("save") << QString();
        QTest::newRow("PostgreSQL, add, empty") << int(Backend::Postgres) << QStringLiteral("add") << QString();
    }
    void requiredFieldsAndWidths()
    {
        QFETCH(int, backend);
        QFETCH(QString, command);
        QFETCH(QString, name);
        OPEN_APP_FIXTURE(app, backend);
        // 名称 may not be empty and is 4 wide; the width is given as text.
        FieldDef required = EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar"));
        required.allowNull = false;
        required.width = QStringLiteral("4");
        EditorRig::createTable(app, QStringLiteral("客户"), {required, EditorRig::field(QStringLiteral("数量"), QStringLiteral("Int"))});
        EditorRig::addRow(app, QStringLiteral("客户"), {QStringLiteral("名称"), QStringLiteral("数量")},
                          {QStringLiteral("甲"), QStringLiteral("1")});
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("客户"));
        // The box's maxLength follows the width, so six typed letters leave abcd.
        QCOMPARE(e->FieldEdits.at(0)->maxLength(), 4);
        QTest::keyClicks(e->FieldEdits.at(0), QStringLiteral("abcdef"));
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("abcd"));

        // The save case first loads the one row, so the save has a row to write.
        if (command == QLatin1String("save"))
            e->DBGrid1CellClick(e->DBGrid1->model()->index(0, 1));
        e->FieldEdits.at(0)->setText(name);
        e->FieldEdits.at(1)->setText(QStringLiteral("5"));
        app.script().messages.clear();
        if (command == QLatin1String("add"))
            app.mainForm()->EditBtn1Click();
        else
            app.mainForm()->SaveBtn1Click();
        QVERIFY(app.script().last());
        const QStringList lines = app.script().last()->text.split('\n');
        // The fixed first line differs between add and save. The second line names the field and
        // 不允许为空.
        QCOMPARE(lines.value(0), command == QLatin1String("add") ? QStringLiteral("数据不合法，没有输入成功,请重新输入!")
                                                                   : QStringLiteral("数据不合法，没有修改成功,请重新修改!"));
        QVERIFY2(lines.value(1).contains(QStringLiteral("名称")) && lines.value(1).contains(QStringLiteral("不允许为空")),
                 qPrintable(lines.value(1)));
        // The table still holds only 甲, and no 添加 or 修改 log row exists.
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_客户")).toInt(), 1);
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select 名称 from Bd_客户")).toString(), QStringLiteral("甲"));
        QCOMPARE(app.logRows(QStringLiteral("添加")) + app.logRows(QStringLiteral("修改")), 0);
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include serves the
// Q_OBJECT class declared in this file.
QTEST_MAIN(TestRecordCommands)
#include "test_record_commands.moc"
