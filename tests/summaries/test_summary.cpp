// The summary window on the delivered table 销售记录: the statement, the groups
// and the total row on each engine, the checks before the statement runs, the
// chart, the export and the settings it keeps in ParaQry.ini.
#include "export/ExportRig.h"

#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "editor/TTabulonFrm.h"
#include "app/look/CommonLook.h"
#include "mainwin/gridio/GridExport.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/ui/ScriptedUiServices.h"
#include "summaries/summary/SummaryChart.h"
#include "summaries/summary/SummaryStatement.h"
#include "summaries/summary/TTotalFrm.h"
#include "support/AppFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

using namespace tabulon::spreadsheet;

namespace {

// The seven user fields of 销售记录, index for index with kSalesTypes. In the expected statements only
// the Int and Float columns, 数量 and 单价, are summed.
const QStringList kSalesNames{QStringLiteral("客户"), QStringLiteral("品名"), QStringLiteral("数量"), QStringLiteral("单价"),
                              QStringLiteral("日期"), QStringLiteral("已结算"), QStringLiteral("备注")};
// Field types in the same order as kSalesNames; element 2 (Int) and element 3 (Float) belong to 数量
// and 单价.
const QStringList kSalesTypes{QStringLiteral("VarChar"), QStringLiteral("VarChar"), QStringLiteral("Int"),
                              QStringLiteral("Float"), QStringLiteral("DateTime"), QStringLiteral("Boolean"),
                              QStringLiteral("VarChar")};

// The window over the open editor, filled as when it is shown.
std::unique_ptr<TTotalFrm> openSummary(AppFixture& app)
{
    // The test owns the window through the returned pointer, so it is destroyed when that pointer
    // leaves scope. rangeIsRememberedAndColumnWidthsKept relies on this with its inner block.
    auto frm = std::make_unique<TTotalFrm>(*app.mainForm(), app.mainForm()->editor(), app.mainForm());
    // The title matches the one opensFromTheToolbar expects of the window the toolbar opens.
    StyleDialog(frm.get(), QStringLiteral("汇总统计"), app.mainForm()->look());
    frm->show();
    return frm;
}

// A range around today on 创建日期, the column the delivered rows were stamped in.
void chooseToday(TTotalFrm& frm)
{
    // findText gives -1 when the text is missing, which leaves no time column chosen;
    // timeColumnIsChecked shows that this gets the window's prompt instead of a statement.
    frm.ComboBox1->setCurrentIndex(frm.ComboBox1->findText(QStringLiteral("创建日期")));
    // Yesterday 00:00 to tomorrow 23:59:59 keeps the rows stamped today inside the range even when
    // the test runs near midnight.
    frm.DP1->setDate(QDate::currentDate().addDays(-1));
    frm.TP1->setTime(QTime(0, 0));
    frm.DP2->setDate(QDate::currentDate().addDays(1));
    frm.TP2->setTime(QTime(23, 59, 59));
}

// The header titles come first, then each row as display text. A grid with three groups gives five
// entries (titles, three groups and the total row), while a model with no rows gives one and a
// grid without a model gives none.
QList<QStringList> gridRows(const QTableView* grid)
{
    QList<QStringList> out;
    const QAbstractItemModel* m = grid->model();
    if (!m)
        return out;
    QStringList titles;
    for (int c = 0; c < m->columnCount(); ++c)
        titles << m->headerData(c, Qt::Horizontal).toString();
    out << titles;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m->columnCount(); ++c)
            row << m->index(r, c).data().toString();
        out << row;
    }
    return out;
}

// The grouping text is bound as a parameter and stored as it stands, so a test can store items
// that are not column lists. Items added before openSummary are among those the window shows.
void addItem(AppFixture& app, const QString& grouping)
{
    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("insert into Bd_4设置汇总项目 (表格名称, 汇总项目) values ('销售记录', :A)"));
    q.setParam(QStringLiteral("A"), grouping);
    q.execSql();
}

} // namespace

class TestSummary : public QObject {
    Q_OBJECT

private slots:
    // Expected statement lines for each engine. SQL Server reads the table twice, joined by union.
    // PostgreSQL and SQLite group once in the CTE 分组 and add the total row with union all from the
    // raw sums 汇总_0 and 汇总_1.
    void statementText_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("grouping");
        QTest::addColumn<QStringList>("lines");
        // The lines are compared exactly, so the doubled spaces and the date format are part of
        // what is checked.
        const QString where = QStringLiteral("  where  (创建日期  between '2024-01-01 00:00:00' and  '2024-12-31 23:59:59')");
        // SQL Server reads this form of a date alike under every session language.
        const QString whereMs = QStringLiteral("  where  (创建日期  between '2024-01-01T00:00:00' and  '2024-12-31T23:59:59')");
        QTest::newRow("one column, SQL Server")
            << int(Backend::SqlServer) << QStringLiteral("客户")
            << QStringList{QStringLiteral("select 客户,round(sum(数量),2) as 数量,round(sum(单价),2) as 单价,count(*) as 个数  from Bd_销售记录"),
                           whereMs, QStringLiteral("Group by 客户"),
                           QStringLiteral("union select Null,round(sum(数量),2) as 数量,round(sum(单价),2) as 单价,count(*) as 个数  from Bd_销售记录"),
                           whereMs, QStringLiteral("Order by 客户 desc")};
        // Each grouping column descending, so that the total row (all NULL) comes last.
        QTest::newRow("two columns, SQL Server")
            << int(Backend::SqlServer) << QStringLiteral("客户,品名")
            << QStringList{QStringLiteral("select 客户,品名,round(sum(数量),2) as 数量,round(sum(单价),2) as 单价,count(*) as 个数  from Bd_销售记录"),
                           whereMs, QStringLiteral("Group by 客户,品名"),
                           QStringLiteral("union select Null,Null,round(sum(数量),2) as 数量,round(sum(单价),2) as 单价,count(*) as 个数  from Bd_销售记录"),
                           whereMs, QStringLiteral("Order by 客户 desc,品名 desc")};
        // Elsewhere the table is read once: the total row is summed from the groups.
        QTest::newRow("two columns, PostgreSQL")
            << int(Backend::Postgres) << QStringLiteral("客户,品名")
            << QStringList{QStringLiteral("with  分组  as  (select 客户,品名,round(sum(数量)::numeric,2) as 数量,round(sum(单价)::numeric,2) as 单价,"
                                          "sum(数量) as 汇总_0,sum(单价) as 汇总_1,count(*) as 个数  from Bd_销售记录"),
                           where, QStringLiteral("Group by 客户,品名)"),
                           QStringLiteral("select 客户,品名,数量,单价,个数  from  分组"),
                           QStringLiteral("union all select Null,Null,round(sum(汇总_0)::numeric,2) as 数量,round(sum(汇总_1)::numeric,2) as 单价,"
                                          "coalesce(sum(个数),0) as 个数  from  分组"),
                           QStringLiteral("Order by 客户 desc nulls last,品名 desc nulls last")};
        // SQLite needs no cast. Its NULLs already sort last under desc, so the order clause
        // carries no nulls last.
        QTest::newRow("one column, SQLite")
            << int(Backend::Sqlite) << QStringLiteral("客户")
            << QStringList{QStringLiteral("with  分组  as  (select 客户,round(sum(数量),2) as 数量,round(sum(单价),2) as 单价,"
                                          "sum(数量) as 汇总_0,sum(单价) as 汇总_1,count(*) as 个数  from Bd_销售记录"),
                           where, QStringLiteral("Group by 客户)"),
                           QStringLiteral("select 客户,数量,单价,个数  from  分组"),
                           QStringLiteral("union all select Null,round(sum(汇总_0),2) as 数量,round(sum(汇总_1),2) as 单价,"
                                          "coalesce(sum(个数),0) as 个数  from  分组"),
                           QStringLiteral("Order by 客户 desc")};
    }
    // Builds the statement from the given data alone, with no database: a fixed 2024 range on 创建日期
    // and the sales fields. The whole list of lines must match.
    void statementText()
    {
        QFETCH(int, backend);
        QFETCH(QString, grouping);
        QFETCH(QStringList, lines);
        SummaryStatement::Input in;
        in.table = QStringLiteral("Bd_销售记录");
        in.grouping = grouping;
        in.timeColumn = QStringLiteral("创建日期");
        in.fromDate = QDate(2024, 1, 1);
        in.fromTime = QTime(0, 0);
        in.toDate = QDate(2024, 12, 31);
        in.toTime = QTime(23, 59, 59);
        in.fieldNames = kSalesNames;
        in.fieldTypes = kSalesTypes;
        QCOMPARE(SummaryStatement::lines(*makeDialect(Backend(backend)), in), lines);
    }

    // The first click happens before any editor is open, so nothing may be shown. The second one
    // opens the window, which the handler rejects.
    void opensFromTheToolbar()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.mainForm()->toolButton(QStringLiteral("BtnViewList"))->click();
        QVERIFY(app.script().shownDialogs.isEmpty());   // no editor, no window
        QVERIFY(ExportRig::openEditor(app));
        QString title;
        // The handler is queued before the click, so the scripted services answer the modal window
        // with Rejected and record its title instead of blocking.
        app.script().modalHandlers.push_back([&](QDialog* d) {
            title = d->windowTitle();
            return int(QDialog::Rejected);
        });
        app.mainForm()->toolButton(QStringLiteral("BtnViewList"))->click();
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("TotalFrm")});
        QCOMPARE(title, QStringLiteral("汇总统计"));
    }

    // A table without summary items says where they are set, instead of an empty window.
    void noItemsSaysHowToAddOne()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        // Every summary item is removed, so 销售记录 has none when the button is pressed.
        app.db().exec(QStringLiteral("delete from Bd_4设置汇总项目"));
        QVERIFY(ExportRig::openEditor(app));
        // Messages are cleared so the count of one covers only what this click produced.
        app.script().messages.clear();
        app.mainForm()->toolButton(QStringLiteral("BtnViewList"))->click();
        QVERIFY(app.script().shownDialogs.isEmpty());
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->text.startsWith(QStringLiteral("表格“销售记录”还没有汇总项目。")));
        QVERIFY(app.script().last()->text.contains(QStringLiteral("4设置汇总项目")));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
    }

    // A fresh range covers whole days: the rows stamped today before the window
    // opened are counted. A day chosen later starts at 00:00:00 or ends at
    // 23:59:59, and choosing the same item again runs it over the new range.
    void rangeOfWholeDaysAndItemChosenAgain()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        // A window opened with nothing remembered starts at today 00:00:00 and ends at 23:59:59.
        QCOMPARE(frm->DP1->date(), QDate::currentDate());
        QCOMPARE(frm->TP1->time(), QTime(0, 0, 0));
        QCOMPARE(frm->TP2->time(), QTime(23, 59, 59));
        frm->ComboBox1->setCurrentIndex(frm->ComboBox1->findText(QStringLiteral("创建日期")));
        frm->Items.at(0)->click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // The last cell of the total row is the row count: the four delivered rows stamped today.
        QCOMPARE(gridRows(frm->DBGrid1).last().last(), QStringLiteral("4"));

        // The times are changed first, so the checks after the date changes show that choosing a
        // date sets the time back to the day's bound.
        frm->TP1->setTime(QTime(14, 32, 10));
        frm->TP2->setTime(QTime(8, 0, 0));
        frm->DP1->setDate(QDate(2001, 1, 1));
        frm->DP2->setDate(QDate(2001, 1, 2));
        QCOMPARE(frm->TP1->time(), QTime(0, 0, 0));
        QCOMPARE(frm->TP2->time(), QTime(23, 59, 59));
        // The same item is clicked again; the range in 2001 holds no row, so only the titles and a
        // total row counting 0 remain.
        frm->Items.at(0)->click();
        QCOMPARE(gridRows(frm->DBGrid1).size(), 2);   // titles and the empty total row
        QCOMPARE(gridRows(frm->DBGrid1).last().last(), QStringLiteral("0"));
    }

    // One and two grouping columns: the groups, then the total row.
    void groupsAndTotalRow_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("item");
        QTest::addColumn<QList<QStringList>>("rows");
        // Worked total for one column: 32+30+8 = 70, 15.97+8.12+8.76 = 32.85 and 2+1+1 = 4. The
        // total row's NULL grouping cell reads as an empty string, and the groups follow the
        // statement's descending order.
        const QList<QStringList> one{
            {QStringLiteral("客户"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("个数")},
            {QStringLiteral("北京燃气公司"), QStringLiteral("32"), QStringLiteral("15.97"), QStringLiteral("2")},
            {QStringLiteral("保定运输公司"), QStringLiteral("30"), QStringLiteral("8.12"), QStringLiteral("1")},
            {QStringLiteral("上海化工厂"), QStringLiteral("8"), QStringLiteral("8.76"), QStringLiteral("1")},
            {QString(), QStringLiteral("70"), QStringLiteral("32.85"), QStringLiteral("4")}};
        // With two columns, 北京燃气公司 splits into two rows; under desc "92号汽油" comes before "0号柴油".
        const QList<QStringList> two{
            {QStringLiteral("客户"), QStringLiteral("品名"), QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("个数")},
            {QStringLiteral("北京燃气公司"), QStringLiteral("92号汽油"), QStringLiteral("20"), QStringLiteral("8.12"), QStringLiteral("1")},
            {QStringLiteral("北京燃气公司"), QStringLiteral("0号柴油"), QStringLiteral("12"), QStringLiteral("7.85"), QStringLiteral("1")},
            {QStringLiteral("保定运输公司"), QStringLiteral("92号汽油"), QStringLiteral("30"), QStringLiteral("8.12"), QStringLiteral("1")},
            {QStringLiteral("上海化工厂"), QStringLiteral("95号汽油"), QStringLiteral("8"), QStringLiteral("8.76"), QStringLiteral("1")},
            {QString(), QString(), QStringLiteral("70"), QStringLiteral("32.85"), QStringLiteral("4")}};
        // Each engine gets both items; a PostgreSQL row is skipped by OPEN_APP_FIXTURE when no
        // server opens.
        for (const auto& [name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 客户").arg(QLatin1String(name)))) << int(backend) << 0 << one;
            QTest::newRow(qPrintable(QStringLiteral("%1 客户,品名").arg(QLatin1String(name)))) << int(backend) << 1 << two;
        }
    }
    void groupsAndTotalRow()
    {
        QFETCH(int, backend);
        QFETCH(int, item);
        QFETCH(QList<QStringList>, rows);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        QCOMPARE(frm->ItemTexts, (QStringList{QStringLiteral("客户"), QStringLiteral("客户,品名")}));
        QCOMPARE(frm->ComboBox1->count(), 11);   // 全部显示, 编号, 7 fields, 创建日期, 修改日期
        QCOMPARE(frm->ComboBox1->itemText(10), QStringLiteral("修改日期"));
        chooseToday(*frm);
        frm->Items.at(item)->click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        QCOMPARE(gridRows(frm->DBGrid1), rows);
        // The first column gets a width of 100 and centred text once an item has run.
        QCOMPARE(frm->DBGrid1->columnWidth(0), 100);
        QCOMPARE(frm->DBGrid1->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

        // A range that holds no row: only the total row, with no sums.
        frm->DP1->setDate(QDate(2001, 1, 1));
        frm->DP2->setDate(QDate(2001, 1, 2));
        frm->Items.at(1 - item)->click();
        QCOMPARE(gridRows(frm->DBGrid1).size(), 2);
        QCOMPARE(gridRows(frm->DBGrid1).last().last(), QStringLiteral("0"));
    }

    void groupingThatIsNoColumnIsRefused_data() { addBackendRows(); }
    void groupingThatIsNoColumnIsRefused()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        // These two items follow the two delivered ones, so the window has four and these are at
        // indices 2 and 3. 产地 is not among the sales fields.
        addItem(app, QStringLiteral("客户,产地"));
        addItem(app, QStringLiteral("客户;drop table Bd_销售记录"));
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        QCOMPARE(frm->ItemCount, 4);
        chooseToday(*frm);
        // A good item first: its rows must not outlive the refused one.
        frm->Items.at(0)->click();
        QVERIFY(gridRows(frm->DBGrid1).size() > 2);
        app.script().messages.clear();
        frm->Items.at(2)->click();
        QCOMPARE(app.script().texts(),
                 QStringList{QStringLiteral("汇总项目“客户,产地”中的“产地”不是表格“销售记录”的字段，请修改汇总项目的设置")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QVERIFY(frm->statement().isEmpty());
        // One entry means the model keeps its titles but holds no row, so nothing is left from the
        // item that ran before.
        QCOMPARE(gridRows(frm->DBGrid1).size(), 1);   // titles at most, no rows
        // Export and chart have nothing to use: they ask for an item.
        for (QPushButton* b : {frm->BitBtn1, frm->BitBtn2}) {
            app.script().messages.clear();
            b->click();
            QCOMPARE(app.script().texts(), QStringList{QStringLiteral("请先选择一个汇总项目")});
        }
        QVERIFY(app.script().shownDialogs.isEmpty());
        // No export log row is written when the export only asks for an item.
        QCOMPARE(app.logRows(QStringLiteral("汇总导出")), 0);
        frm->Items.at(3)->click();
        QVERIFY(app.script().last()->text.contains(QStringLiteral("“客户;drop table Bd_销售记录”不是")));
        QVERIFY(frm->statement().isEmpty());
        // The editor's grid still gives five entries after the refused item, so the table behind
        // it is checked to be unchanged.
        QCOMPARE(ExportRig::gridTexts(app.mainForm()->editor()).size(), 5);
    }

    void timeColumnIsChecked()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        // Index -1 leaves no time column chosen.
        frm->ComboBox1->setCurrentIndex(-1);
        frm->Items.at(0)->click();
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("请选择一个时间范围类型")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        // Index 0 is an entry of the list that is no field of the table, so it is refused by name.
        frm->ComboBox1->setCurrentIndex(0);   // 全部显示
        frm->Items.at(1)->click();
        QCOMPARE(app.script().last()->text,
                 QStringLiteral("“全部显示”不是表格“销售记录”的字段，请选择一个时间范围类型"));
        QVERIFY(frm->statement().isEmpty());
    }

    // Enter moves on like Tab, wherever the focus is, and closes nothing.
    void enterMovesLikeTab()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        // The window is made active and waited for, so the key clicks reach the widget that has
        // the focus.
        QApplication::setActiveWindow(frm.get());
        QVERIFY(QTest::qWaitForWindowActive(frm.get()));
        frm->ComboBox1->setFocus();
        QTest::keyClick(frm->ComboBox1, Qt::Key_Return);
        // The focus may land on DP1 itself or on a widget inside it, so both are accepted.
        QVERIFY(frm->DP1->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == frm->DP1);
        frm->BitBtn3->setFocus();
        // Enter on BitBtn3, the button that hides the window in
        // rangeIsRememberedAndColumnWidthsKept, must neither close the window nor leave the focus
        // on it.
        QTest::keyClick(frm->BitBtn3, Qt::Key_Enter);
        QVERIFY(frm->isVisible());
        QVERIFY(QApplication::focusWidget() != frm->BitBtn3);
    }

    void nineItemsStandInTwoColumns()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        // Seven added items plus the two delivered ones make nine.
        for (int i = 0; i < 7; ++i)
            addItem(app, QStringLiteral("品名"));
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        QCOMPARE(frm->ItemCount, 9);
        QCOMPARE(frm->Items.at(0)->objectName(), QStringLiteral("Rad0"));
        QCOMPARE(frm->Items.at(0)->geometry(), QRect(18, 30, 200, 24));
        // The first column's rows step 40 down from y = 30, so item 7 sits at 30 + 7×40 = 310.
        QCOMPARE(frm->Items.at(7)->pos(), QPoint(18, 310));
        QCOMPARE(frm->Items.at(8)->objectName(), QStringLiteral("Rad8"));
        QCOMPARE(frm->Items.at(8)->pos(), QPoint(100, 30));
        // itemGeometry is asked directly for index 17, with no such item created.
        QCOMPARE(TTotalFrm::itemGeometry(17).topLeft(), QPoint(100, 70));
        QCOMPARE(frm->Items.at(8)->focusPolicy(), Qt::ClickFocus);
    }

    // Closing stores the time column and the four pickers; the next window reads them.
    void rangeIsRememberedAndColumnWidthsKept()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        {
            auto frm = openSummary(app);
            chooseToday(*frm);
            // These override the start chosen by chooseToday, so the remembered values differ from
            // the defaults.
            frm->DP1->setDate(QDate(2008, 4, 7));
            frm->TP1->setTime(QTime(8, 5, 0));
            frm->Items.at(0)->click();
            // Column 1 holds 数量 for the 客户 item; its width is later read back under that title.
            frm->DBGrid1->setColumnWidth(1, 155);
            frm->N1Click();
            QCOMPARE(app.script().last()->text, QStringLiteral("恭喜您,您的表格格式设置成功"));
            QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
            // Closing through BitBtn3 is what writes the range; the block then ends and the window
            // is destroyed.
            frm->BitBtn3->click();
            QVERIFY(!frm->isVisible());
        }
        IniFile ini(app.appDir() + QStringLiteral("/ParaQry.ini"));
        // After N1Click and closing, the width is stored under 汇总统计 with the column title 数量 as
        // key.
        QCOMPARE(ini.readInteger(QStringLiteral("汇总统计"), QStringLiteral("数量"), 0), 155);
        QVERIFY(ini.keys(QStringLiteral("汇总条件")).contains(QStringLiteral("Dt3")));
        auto again = openSummary(app);
        QCOMPARE(again->ComboBox1->currentText(), QStringLiteral("创建日期"));
        QCOMPARE(again->DP1->date(), QDate(2008, 4, 7));
        QCOMPARE(again->TP1->time(), QTime(8, 5, 0));
        // DP2 keeps the value chooseToday gave it, tomorrow.
        QCOMPARE(again->DP2->date(), QDate::currentDate().addDays(1));
        QCOMPARE(again->TP2->time(), QTime(23, 59, 59));
        again->Items.at(0)->click();
        // The stored width is applied again when the item runs in the new window.
        QCOMPARE(again->DBGrid1->columnWidth(1), 155);
    }

    void chartPaintsTheGroups()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        // Before any item has run, the chart button only asks for one.
        frm->BitBtn1->click();
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("请先选择一个汇总项目")});
        chooseToday(*frm);
        frm->Items.at(0)->click();
        QList<SummaryChart::Bar> bars;
        QStringList series;
        QImage image;
        QRectF first;
        QList<double> ticks;
        // The handler reads the modal chart window before it would block, resizing it first so
        // that the bar rectangle and the grabbed image have a real size.
        app.script().modalHandlers.push_back([&](QDialog* d) {
            auto* dlg = qobject_cast<SummaryChartDialog*>(d);
            for (int i = 0; i < dlg->ComboBox1->count(); ++i)
                series << dlg->ComboBox1->itemText(i);
            dlg->Chart1->resize(600, 400);
            bars = dlg->Chart1->bars();
            first = dlg->Chart1->barRect(0);
            ticks = dlg->Chart1->ticks();
            image = dlg->Chart1->grab().toImage();
            return int(QDialog::Accepted);
        });
        frm->BitBtn1->click();
        QCOMPARE(series, (QStringList{QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("个数")}));
        // The total row is no bar; the number of rows is shown first.
        QCOMPARE(bars.size(), 3);
        QCOMPARE(bars.at(0).label, QStringLiteral("北京燃气公司"));
        QCOMPARE(bars.at(0).value, 2.0);
        // The bars are the groups of the 客户 item: the first (北京燃气公司) counts 2 rows and the third
        // counts 1.
        QCOMPARE(bars.at(2).value, 1.0);
        // A count's axis is marked in whole numbers only.
        QVERIFY(!ticks.isEmpty());
        for (double t : ticks)
            QVERIFY2(t == std::round(t), qPrintable(QString::number(t)));
        // The first bar, the tallest at 2 of 4 rows, must take more than 50 pixels of the
        // 400-pixel-high chart.
        QVERIFY(first.height() > 50);
        const QColor painted = image.pixelColor(first.center().toPoint());
        // The pixel at the first bar's centre must be strongly blue with little red.
        QVERIFY2(painted.blue() > 150 && painted.red() < 120, qPrintable(painted.name()));
    }

    void exportThroughTheGridExport_data() { addBackendRows(); }
    void exportThroughTheGridExport()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        auto frm = openSummary(app);
        chooseToday(*frm);
        // Item 1 groups by 客户,品名, so the file holds two grouping columns and the total row.
        frm->Items.at(1)->click();
        const QString path = app.appDir() + QStringLiteral("/汇总.xlsx");
        // The file name and filter are queued for the scripted save chooser that the export opens.
        app.script().fileNames.push_back(path);
        app.script().selectedFilters.push_back(QStringLiteral("电子表格 2007 (*.xlsx)"));
        frm->BitBtn2->click();
        // The chooser title must be GridExport's, so the summary is exported through that path.
        QCOMPARE(app.script().fileDialogTitles, QStringList{GridExport::dialogTitle()});
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("导出成功!")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(app.logRows(QStringLiteral("汇总导出")), 1);
        // Reading the file back must give the same titles and rows, total row included, as the
        // grid shows.
        QCOMPARE(ExportRig::readBack(path, ExportFormat::Xlsx), gridRows(frm->DBGrid1));
    }
};

QTEST_MAIN(TestSummary)
#include "test_summary.moc"
