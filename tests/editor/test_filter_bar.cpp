// The editor's filter bar, grid layout and keys.
#include "EditorRig.h"
#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/FilterStatement.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTableView>
#include <QtTest>

namespace {

// Name the rig creates the customer table under; SQL in these tests reaches it as Bd_客户, and the
// layout file keys its widths by this bare name.
const QString kTable = QStringLiteral("客户");

// 名称 (VarChar) and 数量 (Int), four rows; the newest is 东方红.
TTabulonFrm* openCustomers(AppFixture& app)
{
    // Rows go in oldest first, so 东方红 is the newest and the first row the editor shows. The 数量
    // values 5, 10, 20 and 9 make ">= 10" and "contains 0" each match exactly two rows.
    EditorRig::createTable(app, kTable,
                           {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar")),
                            EditorRig::field(QStringLiteral("数量"), QStringLiteral("Int"))});
    const QStringList cols{QStringLiteral("名称"), QStringLiteral("数量")};
    EditorRig::addRow(app, kTable, cols, {QStringLiteral("东方明珠"), QStringLiteral("5")});
    // O'Brien carries a single quote. The filter must double it inside the literal, and 约等于 must
    // still match it when typed as "o'b".
    EditorRig::addRow(app, kTable, cols, {QStringLiteral("O'Brien"), QStringLiteral("10")});
    EditorRig::addRow(app, kTable, cols, {QStringLiteral("西山"), QStringLiteral("20")});
    EditorRig::addRow(app, kTable, cols, {QStringLiteral("东方红"), QStringLiteral("9")});
    return EditorRig::open(app, kTable);
}

// findText gives -1 for a text the box lacks, which clears the selection. A change of index is
// what makes the editor rerun; choosing the item already selected changes nothing and so runs
// nothing.
void choose(QComboBox* box, const QString& text)
{
    box->setCurrentIndex(box->findText(text));
}

} // namespace

// Slots whose _data function calls addBackendRows run once per database engine. The others run on
// SQLite only.
class TestFilterBar : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a field, an operator and a value as the bar would hold them, and the exact
    // statement build must return. Any row that cannot form a condition must give the unfiltered
    // statement, spacing included.
    void statementText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The unfiltered statement keeps its double spaces, while the filtered one's ORDER BY uses
        // single spaces. QCOMPARE checks every character, so both forms are spelled out in full.
        const QString all = QStringLiteral("SELECT  编号,名称  FROM  Bd_客户 ORDER  BY  创建日期 DESC");
        const QString head = QStringLiteral("SELECT  编号,名称  FROM  Bd_客户 Where ");
        // The value is trimmed and its quote doubled: " O'Brien " becomes 'O''Brien'.
        QTest::newRow("quote doubled") << "名称" << "=" << " O'Brien " << head + "名称 = 'O''Brien' ORDER BY 创建日期 DESC";
        // 约等于 becomes Like with a percent sign on each side, so 东方 becomes '%东方%'.
        QTest::newRow("约等于") << "名称" << "约等于" << "东方" << head + "名称 Like '%东方%' ORDER BY 创建日期 DESC";
        // A number is quoted like text; the Int type of 数量 does not change the literal.
        QTest::newRow("number as text") << "数量" << ">=" << "10" << head + "数量 >= '10' ORDER BY 创建日期 DESC";
        // These rows fall back to every row: the 全部显示 entry, an empty operator, a value of blanks
        // only, and a field text that is no plain field name.
        QTest::newRow("全部显示") << "全部显示" << "=" << "x" << all;
        QTest::newRow("no operator") << "名称" << "" << "x" << all;
        QTest::newRow("no value") << "名称" << "=" << "  " << all;
        QTest::newRow("not a field") << "名称 or 1=1" << "=" << "x" << all;
    }
    void statementText()
    {
        QFETCH(QString, field);
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // build takes the column list and the table, then the bar's field, operator and value.
        QCOMPARE(FilterStatement::build(QStringLiteral("编号,名称"), QStringLiteral("Bd_客户"), field, op, value), expected);
    }

    // addBackendRows adds one row per engine under the int column "backend", which QFETCH reads
    // back below.
    void filterSelectsAndCounts_data() { addBackendRows(); }
    void filterSelectsAndCounts()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        // A recent-row count of 2 limits the opening to the two newest rows, so the first count is
        // 2 of the table's 4.
        app.mainForm()->session().RecentRowCount = QStringLiteral("2");
        TTabulonFrm* e = openCustomers(app);
        QCOMPARE(e->ADOQuery1->recordCount(), 2);

        // A field alone: every row of the table, not only the recent ones.
        app.mainForm()->session().LastQueryCondition = QStringLiteral("where  (名称 in ('西山'))");
        choose(e->RzComboBox1, QStringLiteral("名称"));
        QCOMPARE(e->ADOQuery1->recordCount(), 4);
        QCOMPARE(e->Edit2->text(), QStringLiteral("有4条符合"));
        QVERIFY(app.mainForm()->session().LastQueryCondition.isEmpty());

        // 约等于 东方 matches 东方明珠 and 东方红; the current row is the newer of the two, 东方红.
        choose(e->RzComboBox2, QStringLiteral("约等于"));
        e->Edit1->setText(QStringLiteral("东方"));
        QCOMPARE(e->ADOQuery1->recordCount(), 2);
        QCOMPARE(e->Edit2->text(), QStringLiteral("有2条符合"));
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("东方红"));
        // 约等于 ignores letter case and works on number fields, on every engine alike.
        e->Edit1->setText(QStringLiteral("o'b"));
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
        choose(e->RzComboBox1, QStringLiteral("数量"));
        // On 数量, "0" is contained in 10 and 20 but not in 5 or 9, which gives 2.
        e->Edit1->setText(QStringLiteral("0"));
        QCOMPARE(e->ADOQuery1->recordCount(), 2);
        choose(e->RzComboBox1, QStringLiteral("名称"));

        // An exact = on the quoted name finds one row, the one whose 数量 is 10.
        choose(e->RzComboBox2, QStringLiteral("="));
        e->Edit1->setText(QStringLiteral("O'Brien"));
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("数量")).toInt(), 10);

        // ">= 10" keeps 10 and 20 out of 5, 10, 20 and 9.
        choose(e->RzComboBox1, QStringLiteral("数量"));
        choose(e->RzComboBox2, QStringLiteral(">="));
        e->Edit1->setText(QStringLiteral("10"));
        QCOMPARE(e->ADOQuery1->recordCount(), 2);

        // Typing waits for a pause, then shows the latest text's result.
        e->Edit1->clear();
        QCOMPARE(e->ADOQuery1->recordCount(), 4);
        choose(e->RzComboBox1, QStringLiteral("名称"));
        choose(e->RzComboBox2, QStringLiteral("约等于"));
        e->Edit1->setFocus();
        // The three key clicks schedule the filter rather than run it, so filterPending must be
        // true straight after. QTRY_COMPARE then waits for the delayed run; its only match for
        // "Bri" is O'Brien.
        QTest::keyClicks(e->Edit1, QStringLiteral("Bri"));
        QVERIFY(e->filterPending());
        QTRY_COMPARE(e->ADOQuery1->recordCount(), 1);
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(e->Edit2->text(), QStringLiteral("有1条符合"));

        // Refresh with text in the value box: all rows again, the bar cleared.
        app.mainForm()->BtnRefreshClick();
        QCOMPARE(e->ADOQuery1->recordCount(), 4);
        QVERIFY(e->Edit1->text().isEmpty());
        QCOMPARE(e->RzComboBox1->currentIndex(), -1);
        QCOMPARE(e->RzComboBox2->currentIndex(), -1);
    }

    void typedValuesCompareAlikeOnEveryEngine_data() { addBackendRows(); }
    void typedValuesCompareAlikeOnEveryEngine()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        // A Boolean and a DateTime field check that typed text compares the same way on each
        // engine.
        const QString t = QStringLiteral("结算");
        EditorRig::createTable(app, t,
                               {EditorRig::field(QStringLiteral("已结算"), QStringLiteral("Boolean")),
                                EditorRig::field(QStringLiteral("日期"), QStringLiteral("DateTime"))});
        const QStringList cols{QStringLiteral("已结算"), QStringLiteral("日期")};
        EditorRig::addRow(app, t, cols, {QStringLiteral("True"), QStringLiteral("2024-01-04 08:00:00")});
        EditorRig::addRow(app, t, cols, {QStringLiteral("False"), QStringLiteral("2024-01-05 00:00:00")});
        EditorRig::addRow(app, t, cols, {QStringLiteral("True"), QStringLiteral("2024-01-06 09:30:00")});
        TTabulonFrm* e = EditorRig::open(app, t);

        choose(e->RzComboBox1, QStringLiteral("已结算"));
        choose(e->RzComboBox2, QStringLiteral("="));
        // "True" matches the two rows stored as True.
        e->Edit1->setText(QStringLiteral("True"));
        QCOMPARE(e->Edit2->text(), QStringLiteral("有2条符合"));
        choose(e->RzComboBox1, QStringLiteral("日期"));
        choose(e->RzComboBox2, QStringLiteral(">="));
        // The unpadded "2024-1-5" must compare as 5 January at midnight. The rows of the 5th at
        // 00:00 and of the 6th then match, which gives 2.
        e->Edit1->setText(QStringLiteral("2024-1-5"));
        QCOMPARE(e->Edit2->text(), QStringLiteral("有2条符合"));
        // A date typed halfway is named in the status line; the grid keeps the last result.
        app.script().messages.clear();
        // An incomplete date raises no dialog. The status line repeats the text, and the grid
        // keeps the two rows of the date before it.
        e->Edit1->setText(QStringLiteral("2024-1-"));
        QVERIFY(app.script().messages.empty());
        QVERIFY(e->Edit2->text().contains(QStringLiteral("2024-1-")));
        QCOMPARE(e->ADOQuery1->recordCount(), 2);
    }

    void resultsLongerThanAPageReadToTheEnd_data() { addBackendRows(); }
    void resultsLongerThanAPageReadToTheEnd()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString t = QStringLiteral("长表");
        EditorRig::createTable(app, t, {EditorRig::field(QStringLiteral("序号"), QStringLiteral("Int"))});
        // 700 rows, more than one opening shows and more than one page of reading.
        for (int i = 1; i <= 700; ++i)
            EditorRig::addRow(app, t, {QStringLiteral("序号")}, {QString::number(i)});
        TTabulonFrm* e = EditorRig::open(app, t);
        // The opening shows only 300 of the 700 rows.
        QCOMPARE(e->ADOQuery1->recordCount(), 300);
        app.script().messages.clear();
        choose(e->RzComboBox1, QStringLiteral("序号"));
        // The first rows show at once; the count follows from the background.
        QAbstractItemModel* grid = e->DBGrid1->model();
        // Rows are newest first, so row 0 holds 700 in column 1. The row count arrives later,
        // hence the QTRY on the status text.
        QCOMPARE(grid->index(0, 1).data().toString(), QStringLiteral("700"));
        QTRY_COMPARE(e->Edit2->text(), QStringLiteral("有700条符合"));
        QCOMPARE(grid->rowCount(), 700);
        // Other statements on the connection in between do not cut the result
        // short; the last row is asked for directly, not read up to.
        app.dm().WriteLog(QStringLiteral("admin"), QStringLiteral("登录"), QString());
        // Row 400 holds 700 - 400 = 300.
        QCOMPARE(grid->index(400, 1).data().toString(), QStringLiteral("300"));
        app.dm().WriteLog(QStringLiteral("admin"), QStringLiteral("登录"), QString());
        // Pages read so far, used to check that jumping to the last row reads at most one more
        // page.
        const int pagesBefore = e->ADOQuery1->model()->pagesRead();
        app.mainForm()->LastRecordBtn1Click();
        // recNo counts from 0, so the 700th row is 699; its value is the oldest one, 1.
        QCOMPARE(e->ADOQuery1->recNo(), 699);
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("1"));
        QCOMPARE(e->DBGrid1->model()->rowCount(), 700);
        QCOMPARE(e->DBGrid1->currentIndex().row(), 699);
        QVERIFY(e->ADOQuery1->model()->pagesRead() - pagesBefore <= 1);
        app.mainForm()->PreviousRecordBtn1Click();
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("2"));
        // Page by page back up from the end: every row once, in order.
        for (int r = 699; r >= 0; r -= 37)
            QCOMPARE(grid->index(r, 1).data().toInt(), 700 - r);
        // None of these steps may raise a message; on failure the messages' texts are printed.
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
    }

    // Choosing a field or an operator while the value is empty gives the
    // statement the grid already shows: nothing runs.
    void stepsThatCannotChangeTheResultRunNothing()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openCustomers(app);
        // Choosing the field alone shows all 4 rows. The spy starts after this step, so only later
        // reruns count.
        choose(e->RzComboBox1, QStringLiteral("名称"));
        QCOMPARE(e->ADOQuery1->recordCount(), 4);
        QSignalSpy reruns(e->ADOQuery1, &EditorDataSet::reopened);
        // With the value empty, each of these three steps yields the statement already shown. None
        // of them reopens the data set, and the status keeps 有4条符合.
        choose(e->RzComboBox2, QStringLiteral("约等于"));
        choose(e->RzComboBox1, QStringLiteral("数量"));
        choose(e->RzComboBox2, QStringLiteral(">="));
        QCOMPARE(reruns.count(), 0);
        QCOMPARE(e->Edit2->text(), QStringLiteral("有4条符合"));
        // A value makes a real condition: there is one reopen, and ">= 10" leaves 2 rows.
        e->Edit1->setText(QStringLiteral("10"));
        QCOMPARE(reruns.count(), 1);
        QCOMPARE(e->ADOQuery1->recordCount(), 2);
    }

    // A read that fails while the grid scrolls reaches the user once, and the
    // grid does not pass for complete.
    void gridReadFailureReachesTheUser_data() { addBackendRows(); }
    void gridReadFailureReachesTheUser()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString t = QStringLiteral("断开");
        EditorRig::createTable(app, t, {EditorRig::field(QStringLiteral("序号"), QStringLiteral("Int"))});
        // The 600 inserts run inside one transaction and are committed together.
        QSqlDatabase::database(app.dm().connectionName()).transaction();
        for (int i = 1; i <= 600; ++i)
            EditorRig::addRow(app, t, {QStringLiteral("序号")}, {QString::number(i)});
        QSqlDatabase::database(app.dm().connectionName()).commit();
        TTabulonFrm* e = EditorRig::open(app, t);
        choose(e->RzComboBox1, QStringLiteral("序号"));
        QAbstractItemModel* grid = e->DBGrid1->model();
        // Waits until every row is counted before the table goes away.
        QTRY_COMPARE(grid->rowCount(), 600);
        app.script().messages.clear();
        // Dropping the table under the open result makes any further read fail.
        Query::exec(app.dm().connectionName(), {QStringLiteral("drop table Bd_断开")});
        // The grid asks for rows not read yet, cell by cell.
        for (int r = 590; r < 600; ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                grid->index(r, c).data();
        // A row that could not be read shows as an empty cell.
        QVERIFY(grid->index(599, 1).data().toString().isEmpty());
        // Every column of ten rows was asked for, yet exactly one error message may follow, and it
        // must name the table.
        QTRY_COMPARE(int(app.script().messages.size()), 1);
        QVERIFY(app.script().last()->isError);
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("断开")), qPrintable(app.script().last()->text));
        QVERIFY(!e->ADOQuery1->lastReadError().isEmpty());
        QCOMPARE(grid->rowCount(), 600);   // not cut off at what was read
        // A later read of another unread row, given 50 ms to report, must add no second message.
        grid->index(300, 1).data();
        QTest::qWait(50);
        QCOMPARE(int(app.script().messages.size()), 1);   // one message, not one per cell
    }

    void rejectedValueShowsTheError()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openCustomers(app);
        app.script().messages.clear();
        // A table that does not exist: the rerun fails with an error and leaves the data set
        // closed.
        app.mainForm()->session().CurrentTable = QStringLiteral("Bd_没有");
        choose(e->RzComboBox1, QStringLiteral("全部显示"));
        QVERIFY(app.script().last() && app.script().last()->isError);
        QVERIFY(!e->ADOQuery1->isOpen());
        // A table name that is no plain name never reaches the statement.
        app.script().messages.clear();
        // A name that carries a second statement is refused with 不能用于查询 before anything runs, and
        // the table still holds its 4 rows afterwards.
        app.mainForm()->session().CurrentTable = QStringLiteral("Bd_客户; drop table Bd_客户");
        choose(e->RzComboBox1, QStringLiteral("名称"));
        QVERIFY(app.script().last() && app.script().last()->isError);
        QVERIFY(app.script().last()->text.contains(QStringLiteral("不能用于查询")));
        QVERIFY(!e->ADOQuery1->isOpen());
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_客户")).toInt(), 4);
    }

    void valuePickerOnlyForAField()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openCustomers(app);
        app.script().shownDialogs.clear();
        // With no field chosen, and then with 全部显示, a double-click on the value box must show no
        // dialog.
        e->Edit1DblClick();
        choose(e->RzComboBox1, QStringLiteral("全部显示"));
        e->Edit1DblClick();
        QVERIFY(app.script().shownDialogs.isEmpty());
        choose(e->RzComboBox1, QStringLiteral("名称"));
        // Once 名称 is chosen, the double-click shows exactly one dialog, the value picker.
        e->Edit1DblClick();
        QCOMPARE(app.script().shownDialogs.size(), 1);
    }

    void columnWidthsAreSavedForTheNextOpening_data() { addBackendRows(); }
    void columnWidthsAreSavedForTheNextOpening()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openCustomers(app);
        // Without saved widths, every column opens at 100.
        for (int c = 0; c < 3; ++c)
            QCOMPARE(e->DBGrid1->columnWidth(c), 100);
        e->DBGrid1->setColumnWidth(1, 163);
        app.script().messages.clear();
        // N1Click saves the layout to ParaQry.ini, with one section per table and one key per
        // field, and confirms with this text and caption.
        e->N1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("恭喜您,您的表格格式设置成功"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        const IniFile ini(app.dm().appFile(QStringLiteral("\\ParaQry.ini")));
        QCOMPARE(ini.readInteger(kTable, QStringLiteral("名称"), 0), 163);
        // Unchanged columns are saved too, so 编号 keeps 100.
        QCOMPARE(ini.readInteger(kTable, QStringLiteral("编号"), 0), 100);

        EditorRig::close(app);
        // A fresh opening reads the widths back, so column 1, 名称, is 163 again.
        e = EditorRig::open(app, kTable);
        QCOMPARE(e->DBGrid1->columnWidth(1), 163);
        QCOMPARE(e->DBGrid1->columnWidth(2), 100);
        // The filter's new columns get the layout too.
        choose(e->RzComboBox1, QStringLiteral("名称"));
        QCOMPARE(e->DBGrid1->columnWidth(1), 163);
    }

    // Without a saved width a date-time column is as wide as its values; a
    // saved width still wins.
    void dateTimeColumnsShowTheirValuesWhole()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        EditorRig::createTable(app, QStringLiteral("时刻"),
                               {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar")),
                                EditorRig::field(QStringLiteral("时间"), QStringLiteral("DateTime"))});
        EditorRig::addRow(app, QStringLiteral("时刻"), {QStringLiteral("名称"), QStringLiteral("时间")},
                          {QStringLiteral("甲"), QStringLiteral("2026-12-13 14:30:00")});
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("时刻"));
        QVERIFY(e);
        // Column 2 shows the full date and time, seconds included.
        const QString shown = e->DBGrid1->model()->index(0, 2).data().toString();
        QCOMPARE(shown, QStringLiteral("2026-12-13 14:30:00"));
        QFont bold = e->DBGrid1->font();
        bold.setBold(true);
        // The width is checked against the value measured in the grid's font made bold, so the
        // value fits whole even in bold.
        QVERIFY2(e->DBGrid1->columnWidth(2) > QFontMetrics(bold).horizontalAdvance(shown),
                 qPrintable(QString::number(e->DBGrid1->columnWidth(2))));
        QCOMPARE(e->DBGrid1->columnWidth(1), 100);
        QCOMPARE(e->DBGrid1->columnWidth(0), 100);

        IniFile ini(app.dm().appFile(QStringLiteral("\\ParaQry.ini")));
        // A width written straight into the file must be flushed before the editor reopens and
        // reads it. The saved 90 then wins over the fitted width.
        ini.writeInteger(QStringLiteral("时刻"), QStringLiteral("时间"), 90);
        QVERIFY(ini.flush());
        EditorRig::close(app);
        e = EditorRig::open(app, QStringLiteral("时刻"));
        QCOMPARE(e->DBGrid1->columnWidth(2), 90);
    }

    void returnStepsThroughTheGrid()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openCustomers(app);
        QAbstractItemModel* m = e->DBGrid1->model();
        // Opening puts the current cell on row 0, column 1; column 0 is skipped.
        QCOMPARE(e->DBGrid1->currentIndex(), m->index(0, 1));
        // Return moves right within a row and then to column 1 of the next row. The data set's
        // current record follows the grid.
        QTest::keyClick(e->DBGrid1, Qt::Key_Return);
        QCOMPARE(e->DBGrid1->currentIndex(), m->index(0, 2));
        QTest::keyClick(e->DBGrid1, Qt::Key_Return);
        QCOMPARE(e->DBGrid1->currentIndex(), m->index(1, 1));
        QCOMPARE(e->ADOQuery1->recNo(), 1);
        e->DBGrid1->setCurrentIndex(m->index(3, 2));
        QCOMPARE(e->ADOQuery1->recNo(), 3);
        // From the last cell of the last row, Return wraps to the first row.
        QTest::keyClick(e->DBGrid1, Qt::Key_Return);
        QCOMPARE(e->DBGrid1->currentIndex(), m->index(0, 1));
        QCOMPARE(e->ADOQuery1->recNo(), 0);

        // Elsewhere Return steps to the next box like Tab.
        app.mainForm()->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.mainForm()));
        e->FieldEdits.at(0)->setFocus();
        QTest::keyClick(e->FieldEdits.at(0), Qt::Key_Return);
        QTRY_VERIFY(e->FieldEdits.at(1)->hasFocus());

        // Escape closes the editor.
        QTest::keyClick(e->FieldEdits.at(1), Qt::Key_Escape);
        QTRY_VERIFY(!app.mainForm()->editor());
    }
};

// QTEST_MAIN builds the application and runs every private slot. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFilterBar)
#include "test_filter_bar.moc"
