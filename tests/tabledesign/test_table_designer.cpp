// The table designer on real engines: the table list, creating, copying and
// deleting tables, editing definition rows, the rebuild, unique keys, and
// names that are refused before any statement runs.
#include "app/TDM.h"
#include "db/Query.h"
#include "db/SqlServerDialect.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "tabledesign/SchemaOperations.h"
#include "tabledesign/designer/DefinitionModel.h"
#include "tabledesign/designer/TCteateTabFrm.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

namespace {

// Holds the texts for one definition row. A null QString, written as {}, leaves that cell unset;
// an empty string would be written.
struct Field {
    QString no, name, type, width, decimals, formula;
};

// Adds one definition row through the designer, as a user fills the grid.
void addField(TCteateTabFrm& dlg, const Field& f)
{
    // QVERIFY only returns from this helper. On failure the test is marked failed, but the caller
    // goes on.
    dlg.BtnViewClick();
    DefinitionModel* m = dlg.ADOQuery1;
    const int row = m->pendingRow();
    QVERIFY(row >= 0);
    auto set = [&](int column, const QString& v) {
        // A null value skips setData, so the engine's not-null rules can be exercised with columns
        // left unset.
        if (!v.isNull())
            QVERIFY(m->setData(m->index(row, column), v));
    };
    set(DefinitionModel::No, f.no);
    set(DefinitionModel::Name, f.name);
    set(DefinitionModel::Type, f.type);
    set(DefinitionModel::Width, f.width);
    set(DefinitionModel::Decimals, f.decimals);
    set(DefinitionModel::Formula, f.formula);
}

QStringList columnsOf(const QString& connection, const QString& table)
{
    Query q(connection);
    // Returns the column names in the engine's order for select *.
    q.setSql(QStringLiteral("select * from ") + table);
    q.open();
    return q.columnNames();
}

bool exists(AppFixture& app, const QString& table)
{
    return SchemaOperations::tableExists(app.dm().connectionName(), app.dm().dialect(), table);
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestTableDesigner : public QObject {
    Q_OBJECT

private slots:
    void listedNames_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("listed");
        // Only the two kept names survive. 0测试 is kept while 9号 is left out, so a leading digit
        // alone does not decide.
        QTest::newRow("system tables left out")
            << QStringList{"Bsys_客户资料", "Bsys_2建立系统主菜单", "Bsys_系统日志", "Bsys_0测试", "Bsys_企业信息设置",
                           "Bsys_用户注册", "Bsys_9号"}
            << QStringList{"客户资料", "0测试"};
        // The prefix also matches in lower case, and the engine's order is kept rather than
        // sorted.
        QTest::newRow("order kept, lower case from the engine")
            << QStringList{"bsys_zeta", "bsys_alpha", "Bsys_系统日志表"} << QStringList{"zeta", "alpha", "系统日志表"};
    }
    void listedNames()
    {
        QFETCH(QStringList, tables);
        QFETCH(QStringList, listed);
        QCOMPARE(TCteateTabFrm::listedNames(tables), listed);
    }

    void windowTexts()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TCteateTabFrm dlg(app.host(), app.mainForm());
        const QStringList memo = dlg.Memo1->toPlainText().split('\n');
        QCOMPARE(memo.size(), 6);
        QCOMPARE(memo[1], QStringLiteral("2、Int宽度为4；Float宽度为4；VarChar宽度为自定义；DateTime宽度为8；Image宽度至少16;"));
        QCOMPARE(memo[2], QStringLiteral(" Boolean宽度为1。"));
        QVERIFY(dlg.Memo1->isReadOnly());
        QCOMPARE(dlg.ComboBox1->maxVisibleItems(), 30);
        QVERIFY(!dlg.ComboBox1->completer());
        // The captions do not follow the member names: BtnCancel is the save button, as
        // BtnCancelClick saves in the tests below.
        QCOMPARE(dlg.BtnCancel->text(), QStringLiteral("保存(&S)"));
        QCOMPARE(dlg.BtnPrint->toolTip(), QStringLiteral("关闭返回"));
        // The column width and header texts are only checked after FormShow.
        dlg.FormShow();
        QCOMPARE(dlg.DBGrid1->horizontalHeader()->sectionSize(DefinitionModel::Formula), 169);
        QCOMPARE(dlg.DBGrid1->model()->headerData(DefinitionModel::Chinese, Qt::Horizontal).toString(),
                 QStringLiteral("是否汉字输入"));
    }

    void refreshTableList_data() { addBackendRows(); }
    void refreshTableList()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        for (const QString& n : {QStringLiteral("客户资料"), QStringLiteral("0测试"), QStringLiteral("9号表")})
            SchemaOperations::createDefinitionTable(app.dm().connectionName(), app.dm().dialect(), n);
        TCteateTabFrm dlg(app.host(), app.mainForm());
        // The text is typed before FormShow to check that refilling the list keeps it.
        dlg.ComboBox1->setEditText(QStringLiteral("typed"));
        dlg.FormShow();
        const QStringList listed = items(dlg.ComboBox1);
        QVERIFY(listed.contains(QStringLiteral("客户资料")));
        QVERIFY(listed.contains(QStringLiteral("0测试")));
        // The system tables and 9号表 stay out of the list even though they exist.
        for (const QString& hidden : {QStringLiteral("9号表"), QStringLiteral("2建立系统主菜单"), QStringLiteral("系统日志"),
                                      QStringLiteral("用户注册"), QStringLiteral("企业信息设置")})
            QVERIFY2(!listed.contains(hidden), qPrintable(hidden));
        QCOMPARE(dlg.ComboBox1->currentText(), QStringLiteral("typed"));
    }

    // A new user's course: create, define every type, save, copy, delete.
    void createCopyDelete_data() { addBackendRows(); }
    void createCopyDelete()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString conn = app.dm().connectionName();
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        // The blanks around the name are trimmed, so the list then holds 客户资料.
        dlg.ComboBox1->setEditText(QStringLiteral(" 客户资料 "));
        dlg.RzBitBtn1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("表格创建成功！"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示!"));
        QVERIFY(items(dlg.ComboBox1).contains(QStringLiteral("客户资料")));
        // Each successful create adds one row of this operation type to the system log.
        QCOMPARE(app.logRows(QStringLiteral("建立一个表格")), 1);

        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        addField(dlg, {"2", "数量", "Int", "4", "0", {}});
        addField(dlg, {"3", "单价", "Float", "4", "2", {}});
        // 金额 is computed from its formula, so inserting 数量 3 and 单价 2.5 later gives 7.5.
        addField(dlg, {"4", "金额", "Float", "4", "2", "数量*单价"});
        addField(dlg, {"5", "日期", "DateTime", "8", "0", {}});
        addField(dlg, {"6", "已付", "Boolean", "1", "0", {}});
        addField(dlg, {"7", "照片", "image", "100", "0", {}});
        dlg.BtnCancelClick();   // 保存(&S): the last row is written, then the rebuild
        QCOMPARE(app.script().last()->text, QStringLiteral("恭喜您，数据表格已经构建完毕！"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        QCOMPARE(app.logRows(QStringLiteral("重建表格")), 1);
        // The rebuild adds 编号 in front and the two date columns after the defined ones.
        QCOMPARE(columnsOf(conn, QStringLiteral("Bd_客户资料")),
                 (QStringList{"编号", "名称", "数量", "单价", "金额", "日期", "已付", "照片", "创建日期", "修改日期"}));
        Query::exec(conn, {QStringLiteral("insert into Bd_客户资料 (名称, 数量, 单价) values ('甲', 3, 2.5)")});
        Query q(conn);
        q.setSql(QStringLiteral("select 金额, 已付 from Bd_客户资料"));
        q.open();
        QCOMPARE(q.value(0).toDouble(), 7.5);
        // 已付 was not inserted, and it reads as 0.
        QCOMPARE(q.value(1).toInt(), 0);

        // Rows numbered 0 or below (or not at all) are not copied.
        Query::exec(conn, {QStringLiteral("insert into Bsys_客户资料 (编号,字段名称,字段类型,字段宽度,小数位) "
                                          "values (0,'零号','Int','4','0')"),
                           });
        Query::exec(conn, {QStringLiteral("insert into Bsys_客户资料 (编号,字段名称,字段类型,字段宽度,小数位) "
                                          "values (-3,'负号','Int','4','0')")});
        Query::exec(conn, {QStringLiteral("insert into Bsys_客户资料 (字段名称,字段类型,字段宽度,小数位) "
                                          "values ('无号','Int','4','0')")});
        // This answers the copy's name prompt, with blanks trimmed. Of the ten definition rows,
        // the three numbered 0, -3 and not at all are left out, which leaves seven.
        app.script().inputs.push_back(QStringLiteral("  供应商资料 "));
        dlg.RzBitBtn3Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("表格创建成功！"));
        QCOMPARE(app.db().count(QStringLiteral("Bsys_供应商资料")), 7);
        QCOMPARE(dlg.ADOQuery1->rowCount(), 7);
        QCOMPARE(dlg.ADOQuery1->tableName(), QStringLiteral("供应商资料"));
        QCOMPARE(dlg.ComboBox1->currentText(), QStringLiteral("供应商资料"));
        // A copy takes only the definition rows; the Bd_ data table is built only by a save.
        QVERIFY(!exists(app, QStringLiteral("Bd_供应商资料")));
        QCOMPARE(app.logRows(QStringLiteral("建立一个表格")), 2);

        // Copying a table onto itself is refused; nothing is dropped.
        app.script().inputs.push_back(QStringLiteral("供应商资料"));
        dlg.RzBitBtn3Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("目标表格名称不能与原表格名称相同！"));
        // The refused self-copy leaves all seven rows in place.
        QCOMPARE(app.db().count(QStringLiteral("Bsys_供应商资料")), 7);

        // Deleting: Cancel does nothing, OK drops both tables.
        dlg.ComboBox1->setEditText(QStringLiteral("客户资料"));
        // Answers are taken in order by the next confirmation.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        dlg.RzBitBtn2Click();
        QVERIFY(exists(app, QStringLiteral("Bd_客户资料")));
        app.script().answers.push_back(UiServices::Answer::Ok);
        dlg.RzBitBtn2Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("表格删除成功!"));
        QVERIFY(!exists(app, QStringLiteral("Bsys_客户资料")));
        // Deleting drops the definition table and the data table together.
        QVERIFY(!exists(app, QStringLiteral("Bd_客户资料")));
        QVERIFY(!items(dlg.ComboBox1).contains(QStringLiteral("客户资料")));
        QCOMPARE(app.logRows(QStringLiteral("删除表格")), 1);
    }

    // Editing definition rows: rows are written as the grid leaves them; the
    // engine's refusal keeps the row; alike rows change one at a time.
    void editingRows_data() { addBackendRows(); }
    void editingRows()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString conn = app.dm().connectionName();
        SchemaOperations::createDefinitionTable(conn, app.dm().dialect(), QStringLiteral("货物"));
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        dlg.ComboBox1->setEditText(QStringLiteral("货物"));
        dlg.BtnClick();
        DefinitionModel* m = dlg.ADOQuery1;

        // A row missing not-null values is refused by the engine and stays.
        addField(dlg, {"1", "名称", {}, {}, {}, {}});
        // The messages are cleared so the count below covers only the refusal.
        app.script().messages.clear();
        // Leaving the pending row tries to post it. The engine refuses the missing not-null
        // values, and the row stays pending at index 0.
        dlg.BtnViewClick();
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->isError);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->pendingRow(), 0);
        // Discarding the pending row removes it from the model.
        dlg.BtnDeleteRecordClick();   // 取消(&Q)
        QCOMPARE(m->rowCount(), 0);

        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        // Two rows with equal values in every column: the second addField posts the first.
        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        QVERIFY(m->post());
        QCOMPARE(app.db().count(QStringLiteral("Bsys_货物")), 2);
        // Two rows alike in every value: changing one leaves the other.
        dlg.setCurrentCell(0, DefinitionModel::Name);
        QVERIFY(m->setData(m->index(0, DefinitionModel::Name), QStringLiteral("规格")));
        dlg.setCurrentCell(1, DefinitionModel::Name);   // leaving the row writes it
        QCOMPARE(m->pendingRow(), -1);
        m->reload();
        QStringList names{m->value(0, DefinitionModel::Name).toString(), m->value(1, DefinitionModel::Name).toString()};
        names.sort();
        QCOMPARE(names, (QStringList{"名称", "规格"}));
        // The flags are written as the engine stores them.
        QVERIFY(m->setData(m->index(1, DefinitionModel::Visible), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(m->post());
        Query q(conn);
        q.setSql(QStringLiteral("select count(*) from Bsys_货物 where 是否可见=0"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 1);

        // Deleting a row asks first.
        dlg.setCurrentCell(0, DefinitionModel::No);
        app.script().answers.push_back(UiServices::Answer::Cancel);
        // This call takes the queued Cancel and deletes nothing. The next call, with no answer
        // queued, deletes the row after the question.
        dlg.BtnOKClick();
        QCOMPARE(app.db().count(QStringLiteral("Bsys_货物")), 2);
        dlg.BtnOKClick();
        QCOMPARE(app.script().last()->text, QStringLiteral("您确定要删除吗？"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        QCOMPARE(app.db().count(QStringLiteral("Bsys_货物")), 1);
        QCOMPARE(m->rowCount(), 1);

        // Return walks the columns, then appends a row and selects its 编号.
        dlg.setCurrentCell(0, DefinitionModel::Formula - 1);
        // Return on the column before Formula moves to Formula. Return on Formula appends a row
        // and moves to its 编号.
        QTest::keyClick(dlg.DBGrid1, Qt::Key_Return);
        QCOMPARE(dlg.DBGrid1->currentIndex().column(), int(DefinitionModel::Formula));
        QTest::keyClick(dlg.DBGrid1, Qt::Key_Return);
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(dlg.currentRow(), 1);
        QCOMPARE(dlg.DBGrid1->currentIndex().column(), int(DefinitionModel::No));

        // Typing a name (Chinese input on) and Return: the value is taken, the type is next.
        dlg.setCurrentCell(1, DefinitionModel::Name);
        dlg.DBGrid1->edit(dlg.DBGrid1->currentIndex());
        auto* nameEdit = dlg.DBGrid1->viewport()->findChild<QLineEdit*>();
        QVERIFY(nameEdit);
        // The name editor allows Chinese input and 20 characters. The type picker below turns
        // input methods off and offers six types.
        QVERIFY(nameEdit->testAttribute(Qt::WA_InputMethodEnabled));
        QCOMPARE(nameEdit->maxLength(), 20);
        QTest::keyClicks(nameEdit, "unit");
        QTest::keyClick(nameEdit, Qt::Key_Return);
        QCOMPARE(m->value(1, DefinitionModel::Name).toString(), QStringLiteral("unit"));
        QCOMPARE(dlg.DBGrid1->currentIndex().column(), int(DefinitionModel::Type));
        dlg.DBGrid1->edit(dlg.DBGrid1->currentIndex());
        auto* typeBox = dlg.DBGrid1->viewport()->findChild<QComboBox*>(QStringLiteral("TypePickList"));
        QVERIFY(typeBox);
        QCOMPARE(typeBox->count(), 6);
        QVERIFY(!typeBox->lineEdit()->testAttribute(Qt::WA_InputMethodEnabled));
    }

    // 保存 keeps the rows: with nothing changed it asks nothing; a change that
    // loses values asks first (table, rows, columns), and No changes nothing.
    // The log rows name the table.
    void saveKeepsTheRows_data() { addBackendRows(); }
    void saveKeepsTheRows()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString conn = app.dm().connectionName();
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        dlg.ComboBox1->setEditText(QStringLiteral("客户资料"));
        dlg.RzBitBtn1Click();
        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        addField(dlg, {"2", "数量", "Int", "4", "0", {}});
        addField(dlg, {"3", "备注", "VarChar", "20", "0", {}});
        dlg.BtnCancelClick();
        QCOMPARE(app.script().last()->text, QStringLiteral("恭喜您，数据表格已经构建完毕！"));
        Query::exec(conn, {QStringLiteral("insert into Bd_客户资料 (名称, 数量, 备注) values ('甲', 3, '12')")});
        Query::exec(conn, {QStringLiteral("insert into Bd_客户资料 (名称, 数量, 备注) values ('乙', 4, 'x')")});

        // Nothing changed: no question, every row and value kept.
        app.script().messages.clear();
        // With no definition changed, the save asks nothing and shows only its success message.
        dlg.BtnCancelClick();
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("恭喜您，数据表格已经构建完毕！")});
        QCOMPARE(app.db().count(QStringLiteral("Bd_客户资料")), 2);
        Query q(conn);
        q.setSql(QStringLiteral("select 编号, 名称, 数量, 备注 from Bd_客户资料 order by 编号"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.text(1), QStringLiteral("甲"));
        QCOMPARE(q.value(2).toInt(), 3);
        QCOMPARE(q.text(3), QStringLiteral("12"));

        // 备注 becomes an Int: 'x' cannot be converted. No: nothing changes.
        dlg.setCurrentCell(2, DefinitionModel::Type);
        QVERIFY(dlg.ADOQuery1->setData(dlg.ADOQuery1->index(2, DefinitionModel::Type), QStringLiteral("Int")));
        app.script().messages.clear();
        // Converting 'x' to Int would lose it, so the save asks. No leaves the data and
        // definitions as they were.
        app.script().answers.push_back(UiServices::Answer::No);
        dlg.BtnCancelClick();
        QCOMPARE(app.script().messages.size(), size_t(1));
        const QString question = app.script().last()->text;
        // The question names the table, the number of rows and the column whose values would be
        // lost.
        QVERIFY2(question.contains(QStringLiteral("客户资料")) && question.contains(QStringLiteral("2条数据"))
                     && question.contains(QStringLiteral("备注")),
                 qPrintable(question));
        QCOMPARE(app.script().last()->buttons, UiServices::Buttons::YesNo);
        q.open();
        q.next();
        QCOMPARE(q.text(3), QStringLiteral("x"));
        QCOMPARE(app.logRows(QStringLiteral("重建表格")), 2);

        // Yes: the table is rebuilt, the rows kept, the value that could not be converted empty.
        app.script().answers.push_back(UiServices::Answer::Yes);
        dlg.BtnCancelClick();
        QCOMPARE(app.script().last()->text, QStringLiteral("恭喜您，数据表格已经构建完毕！"));
        q.open();
        // '12' converts to 12, while 'x' cannot and becomes NULL.
        QCOMPARE(q.value(3).toInt(), 12);
        q.next();
        QVERIFY(q.value(3).isNull());
        QCOMPARE(q.text(1), QStringLiteral("乙"));
        QCOMPARE(app.logRows(QStringLiteral("重建表格")), 3);

        Query log(conn);
        log.setSql(QStringLiteral("select 操作类型, 原始记录 from Bd_系统日志 where 操作类型 in ('建立一个表格', '重建表格')"));
        log.open();
        // Every create or rebuild row records the table name followed by 表格.
        for (log.first(); !log.eof(); log.next())
            QCOMPARE(log.text(1), QStringLiteral("客户资料表格"));
    }

    // A refused definition row stays in the grid, marked, and 保存 rebuilds nothing while it is there.
    void refusedDefinitionBlocksTheSave_data() { addBackendRows(); }
    void refusedDefinitionBlocksTheSave()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString conn = app.dm().connectionName();
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        dlg.ComboBox1->setEditText(QStringLiteral("货物"));
        dlg.RzBitBtn1Click();
        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        dlg.BtnCancelClick();
        Query::exec(conn, {QStringLiteral("insert into Bd_货物 (名称) values ('甲')")});
        const QStringList columns = columnsOf(conn, QStringLiteral("Bd_货物"));

        // The blank in the name makes the engine refuse the column. The row is kept and marked,
        // and the data table is left as it was.
        addField(dlg, {"2", "名 称", "VarChar", "10", "0", {}});
        app.script().messages.clear();
        dlg.BtnCancelClick();
        QCOMPARE(app.script().messages.size(), size_t(1));
        const QStringList lines = app.script().last()->text.split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("数据不合法，没有输入成功,请重新输入!"));
        QVERIFY2(lines.value(1).contains(QStringLiteral("名 称")), qPrintable(lines.value(1)));
        DefinitionModel* m = dlg.ADOQuery1;
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->value(1, DefinitionModel::Name).toString(), QStringLiteral("名 称"));
        // Only the refused row carries a background colour.
        QVERIFY(m->index(1, DefinitionModel::Name).data(Qt::BackgroundRole).isValid());
        QVERIFY(!m->index(0, DefinitionModel::Name).data(Qt::BackgroundRole).isValid());
        QCOMPARE(columnsOf(conn, QStringLiteral("Bd_货物")), columns);
        QCOMPARE(app.db().count(QStringLiteral("Bd_货物")), 1);
        QCOMPARE(app.logRows(QStringLiteral("重建表格")), 1);

        // Put right, the row is written and the table rebuilt with it.
        QVERIFY(m->setData(m->index(1, DefinitionModel::Name), QStringLiteral("规格")));
        dlg.BtnCancelClick();
        QCOMPARE(app.script().last()->text, QStringLiteral("恭喜您，数据表格已经构建完毕！"));
        QVERIFY(columnsOf(conn, QStringLiteral("Bd_货物")).contains(QStringLiteral("规格")));
        QCOMPARE(app.db().count(QStringLiteral("Bd_货物")), 1);

        // A stored definition the engines would refuse is marked, and 保存 says so.
        Query::exec(conn, {QStringLiteral("update Bsys_货物 set 字段宽度='abc' where 字段名称='规格'")});
        m->reload();
        QVERIFY(m->index(1, DefinitionModel::Width).data(Qt::BackgroundRole).isValid());
        dlg.BtnCancelClick();
        QCOMPARE(app.script().last()->text.split('\n').value(0), QStringLiteral("字段定义不正确，表格没有重建!"));
        // The failed rebuild still adds a log row, raising the count from 1 to 2.
        QCOMPARE(app.logRows(QStringLiteral("重建表格")), 2);
    }

    // Names typed by the user are checked before any statement runs.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("field");
        // action picks the dialog path. name is typed for create, copy and delete, and field for
        // definition rows; the message must name whichever is not empty.
        QTest::newRow("create with a blank inside") << "create" << "客户 资料" << "";
        QTest::newRow("create with a statement") << "create" << "x;drop table Bd_系统日志" << "";
        QTest::newRow("copy to a quoted name") << "copy" << "O'Neil" << "";
        QTest::newRow("delete with a dash") << "delete" << "a-b" << "";
        QTest::newRow("field with a bracket") << "field" << "" << "金额)";
        // "unique" goes through N1Click, so a bad field name is refused before any unique key is
        // tried.
        QTest::newRow("field with a leading digit") << "unique" << "" << "1号";
        // Words the engines reserve, refused alike on every engine.
        QTest::newRow("field named Order") << "field" << "" << "Order";
        QTest::newRow("field named Key") << "field" << "" << "Key";
        QTest::newRow("field named user") << "field" << "" << "user";
    }
    void refusedNames()
    {
        QFETCH(QString, action);
        QFETCH(QString, name);
        QFETCH(QString, field);
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        const QString conn = app.dm().connectionName();
        SchemaOperations::createDefinitionTable(conn, app.dm().dialect(), QStringLiteral("客户资料"));
        // The log count is taken first, so the check can show that refused actions add no log
        // rows.
        const int logRows = app.logRows(QStringLiteral("建立一个表格")) + app.logRows(QStringLiteral("删除表格"));
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        app.script().messages.clear();
        if (action == "create") {
            dlg.ComboBox1->setEditText(name);
            dlg.RzBitBtn1Click();
        } else if (action == "copy") {
            dlg.ComboBox1->setEditText(QStringLiteral("客户资料"));
            app.script().inputs.push_back(name);
            dlg.RzBitBtn3Click();
        } else if (action == "delete") {
            dlg.ComboBox1->setEditText(name);
            dlg.RzBitBtn2Click();
        } else {
            dlg.ComboBox1->setEditText(QStringLiteral("客户资料"));
            dlg.BtnClick();
            addField(dlg, {"1", field, "Int", "4", "0", {}});
            if (action == "field") {
                dlg.BtnViewClick();
            } else {
                dlg.N1Click();
            }
        }
        QCOMPARE(app.script().messages.size(), size_t(1));
        const QString text = app.script().last()->text;
        QVERIFY2(text.contains(QStringLiteral("不能使用")), qPrintable(text));
        QVERIFY2(text.contains(name.isEmpty() ? field : name), qPrintable(text));
        // Nothing is written for any action: no definition rows, no log rows, and the system log
        // table still exists after the drop attempt.
        QCOMPARE(app.db().count(QStringLiteral("Bsys_客户资料")), 0);
        QCOMPARE(app.logRows(QStringLiteral("建立一个表格")) + app.logRows(QStringLiteral("删除表格")), logRows);
        QVERIFY(exists(app, QStringLiteral("Bd_系统日志")));
    }

    // Unique constraint and unique index: the engine's refusal on duplicates
    // is shown, and both name their object alike.
    void uniqueKeys_data() { addBackendRows(); }
    void uniqueKeys()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        const QString conn = app.dm().connectionName();
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        dlg.ComboBox1->setEditText(QStringLiteral("客户"));
        dlg.RzBitBtn1Click();
        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        addField(dlg, {"2", "电话", "VarChar", "20", "0", {}});
        dlg.BtnCancelClick();
        Query::exec(conn, {QStringLiteral("insert into Bd_客户 (名称, 电话) values ('甲', '1')")});
        // Two rows share 名称 甲, so the engine must refuse a unique key on 名称.
        Query::exec(conn, {QStringLiteral("insert into Bd_客户 (名称, 电话) values ('甲', '2')")});

        dlg.setCurrentCell(0, DefinitionModel::No);
        app.script().messages.clear();
        // With row 0 (名称) current, the engine's refusal is shown as one error message.
        dlg.N1Click();
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->isError);
        QVERIFY(!app.script().last()->text.isEmpty());

        // Once the duplicate is gone, the key succeeds, and a third 甲 is then refused.
        Query::exec(conn, {QStringLiteral("delete from Bd_客户 where 电话='2'")});
        dlg.N1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("唯一性约束设置成功!"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        bool refused = false;
        try {
            Query::exec(conn, {QStringLiteral("insert into Bd_客户 (名称) values ('甲')")});
        } catch (const DbError&) {
            refused = true;
        }
        QVERIFY(refused);
        // The unique index on the same row would take the constraint's name table_column, so the
        // engine refuses it.
        dlg.N2Click();   // the same name again
        QVERIFY(app.script().last()->isError);

        // On row 1 (电话) the index name is new and succeeds.
        dlg.setCurrentCell(1, DefinitionModel::No);
        dlg.N2Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("唯一性索引设置成功!"));
    }

    // Tables whose names begin with a digit (the system's own, such as
    // 2建立系统主菜单) get their unique keys too: the key's name is quoted.
    void uniqueKeysOnANameWithALeadingDigit_data() { addBackendRows(); }
    void uniqueKeysOnANameWithALeadingDigit()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TCteateTabFrm dlg(app.host(), app.mainForm());
        dlg.FormShow();
        dlg.ComboBox1->setEditText(QStringLiteral("9号表"));
        dlg.RzBitBtn1Click();
        addField(dlg, {"1", "名称", "VarChar", "20", "0", {}});
        addField(dlg, {"2", "电话", "VarChar", "20", "0", {}});
        dlg.BtnCancelClick();
        dlg.setCurrentCell(0, DefinitionModel::No);
        dlg.N1Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("唯一性约束设置成功!"));
        dlg.setCurrentCell(1, DefinitionModel::No);
        dlg.N2Click();
        QCOMPARE(app.script().last()->text, QStringLiteral("唯一性索引设置成功!"));
        Query::exec(app.dm().connectionName(), {QStringLiteral("insert into Bd_9号表 (名称, 电话) values ('甲', '1')")});
        // A second 甲 breaks the unique key on 名称 even on a table whose name begins with a digit.
        QVERIFY_THROWS_EXCEPTION(DbError, Query::exec(app.dm().connectionName(),
                                                      {QStringLiteral("insert into Bd_9号表 (名称, 电话) values ('甲', '2')")}));
    }

    void sqlServerTexts()
    {
        const SqlServerDialect d;
        // The statements come as fragments with leading spaces. Both name their object
        // table_column, which is why N2Click on the same row failed in uniqueKeys.
        QCOMPARE(d.addUniqueConstraint(QStringLiteral("客户"), QStringLiteral("名称")),
                 (QStringList{" ALTER TABLE  Bd_客户", " ADD CONSTRAINT 客户_名称 UNIQUE NONCLUSTERED(名称)"}));
        QCOMPARE(d.createUniqueIndex(QStringLiteral("客户"), QStringLiteral("名称")),
                 (QStringList{" CREATE UNIQUE INDEX  客户_名称", " ON Bd_客户(名称)"}));
    }
};

QTEST_MAIN(TestTableDesigner)
#include "test_table_designer.moc"
