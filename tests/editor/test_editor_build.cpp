// The record editor builds itself from the table's visible field definitions.
#include "EditorRig.h"
#include "app/TDM.h"
#include "editor/EditorDataSet.h"
#include "editor/FieldValueText.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

// Checks how the editor builds itself from a table's field definitions, its float display, its
// recent-rows loading and its double-click and focus helpers.
class TestEditorBuild : public QObject {
    Q_OBJECT

private slots:
    // Float fields show two decimals, rounded half away from zero on the number as
    // written; a result of zero has no minus sign.
    void floatsShowTwoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        // 2.675 is stored in binary just below itself; the expected 2.68 shows the rounding works
        // on the decimal as written.
        QTest::newRow("as written") << 2.675 << "2.68";
        QTest::newRow("negative") << -2.675 << "-2.68";
        // Rounding carries into a new digit: 999.995 becomes 1000.00.
        QTest::newRow("carry") << 999.995 << "1000.00";
        QTest::newRow("half a cent") << -0.005 << "-0.01";
        // -0.004 rounds to -0.00, which is shown as 0.00.
        QTest::newRow("negative zero") << -0.004 << "0.00";
        QTest::newRow("whole") << 7.0 << "7.00";
    }
    void floatsShowTwoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QCOMPARE(FieldValueText::twoDecimals(value), shown);
        // displayText must give the same text for Float fields.
        QCOMPARE(FieldValueText::displayText(value, FieldType::Float), shown);
    }

    void twelveFieldsLayOutFiveToARow_data() { addBackendRows(); }
    void twelveFieldsLayOutFiveToARow()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QList<FieldDef> defs;
        for (int i = 1; i <= 12; ++i)
            defs << EditorRig::field(QStringLiteral("字段%1").arg(i), QStringLiteral("VarChar"));
        // A hidden field is put at position 3 among the 13 definitions; it must leave no box, no
        // name and no grid column.
        defs.insert(3, EditorRig::field(QStringLiteral("隐藏"), QStringLiteral("VarChar"), false));
        EditorRig::createTable(app, QStringLiteral("十二列"), defs);
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("十二列"));
        QVERIFY(e && e->isBuilt());

        // Only the 12 visible fields get edit boxes.
        QCOMPARE(e->FieldEdits.size(), 12);
        QStringList names;
        for (int i = 1; i <= 12; ++i)
            names << QStringLiteral("字段%1").arg(i);
        QCOMPARE(e->FieldNames, names);
        // The column list starts with 编号, followed by the visible fields in order.
        QCOMPARE(e->ColumnList, QStringLiteral("编号,") + names.join(','));
        for (int k = 0; k < 12; ++k) {
            QLineEdit* edit = e->FieldEdits.at(k);
            // Boxes are numbered by their place among the visible fields, so the hidden field
            // leaves no gap.
            QCOMPARE(edit->objectName(), QStringLiteral("EIT%1").arg(k));
            QCOMPARE(edit->parentWidget(), e->Panel1);
            QCOMPARE(TTabulonFrm::labelOf(edit), names.at(k));
            // Five boxes to a row: k = 7 gives x = 50 + 160 × 2 = 370 and y = 30 + 50 × 1 = 80.
            QCOMPARE(edit->pos(), QPoint(50 + 160 * (k % 5), 30 + 50 * (k / 5)));
            QCOMPARE(edit->width(), 150);
            // Widgets that take no focus, such as labels, are skipped when following the focus
            // chain.
            if (k < 11) {   // Tab goes on to the next field's box
                QWidget* next = edit->nextInFocusChain();
                while (next->focusPolicy() == Qt::NoFocus)
                    next = next->nextInFocusChain();
                QCOMPARE(next, e->FieldEdits.at(k + 1));
            }
        }
        // Three rows of boxes for 12 fields give an edit area 195 high.
        QCOMPARE(e->RzTabControl1->height(), 195);
        QCOMPARE(e->RzTabControl1->tabText(0), QStringLiteral("数据编辑区"));
        // 13 columns: 编号 plus the 12 visible fields.
        QCOMPARE(e->DBGrid1->model()->columnCount(), 13);   // the invisible field has no column
        // 14 entries: 全部显示, 编号 and the 12 fields; none is chosen when the editor opens.
        QCOMPARE(e->RzComboBox1->count(), 14);
        QCOMPARE(e->RzComboBox1->itemText(0), QStringLiteral("全部显示"));
        QCOMPARE(e->RzComboBox1->itemText(1), QStringLiteral("编号"));
        QCOMPARE(e->RzComboBox1->currentIndex(), -1);
        // Looks a box up by field name; 字段7 is the seventh visible field, index 6.
        QCOMPARE(e->editForField(QStringLiteral("字段7")), e->FieldEdits.at(6));
    }

    void noVisibleFieldAndTheLogTable_data() { addBackendRows(); }
    void noVisibleFieldAndTheLogTable()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        // The only field is hidden, so the editor has nothing to lay out.
        EditorRig::createTable(app, QStringLiteral("空表"), {EditorRig::field(QStringLiteral("隐藏"), QStringLiteral("Int"), false)});
        EditorRig::addRow(app, QStringLiteral("空表"), {QStringLiteral("隐藏")}, {QStringLiteral("7")});
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("空表"));
        QCOMPARE(e->ColumnList, QStringLiteral("编号"));
        QVERIFY(e->FieldEdits.isEmpty());
        QVERIFY(e->Panel1->findChildren<QLineEdit*>().isEmpty());
        // With no boxes the edit area keeps its designed height, 272.
        QCOMPARE(e->RzTabControl1->height(), TTabulonFrm::DesignedEditAreaHeight);
        QCOMPARE(e->RzTabControl1->height(), 272);
        QCOMPARE(e->DBGrid1->model()->columnCount(), 1);
        // One column (编号) and the one row added above.
        QCOMPARE(e->DBGrid1->model()->rowCount(), 1);
        EditorRig::close(app);

        // The operation log opens with its rows but without edit boxes.
        app.dm().WriteLog(QStringLiteral("admin"), QStringLiteral("登录"), QString());
        e = EditorRig::open(app, QStringLiteral("系统日志"));
        QVERIFY(e->FieldEdits.isEmpty());
        QCOMPARE(e->FieldNames.size(), 3);
        QCOMPARE(e->ADOQuery1->recordCount(), 1);
        // Five entries: 全部显示, 编号 and the log's three fields.
        QCOMPARE(e->RzComboBox1->count(), 5);
    }

    void newestRowsUpToTheRecentCount_data() { addBackendRows(); }
    void newestRowsUpToTheRecentCount()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        EditorRig::createTable(app, QStringLiteral("近期"), {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar"))});
        for (int i = 1; i <= 5; ++i)
            EditorRig::addRow(app, QStringLiteral("近期"), {QStringLiteral("名称")}, {QStringLiteral("行%1").arg(i)});
        // Only the newest three rows are loaded, and a leftover query condition must not narrow
        // them.
        app.mainForm()->session().RecentRowCount = QStringLiteral("3");
        app.mainForm()->session().LastQueryCondition = QStringLiteral("where  (名称 in ('行1'))");
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("近期"));
        // Opening clears the condition, and the three rows show it was not applied; it would have
        // kept only 行1.
        QVERIFY(app.mainForm()->session().LastQueryCondition.isEmpty());
        QCOMPARE(e->caption(), QStringLiteral("近期"));
        QCOMPARE(e->ADOQuery1->recordCount(), 3);
        QCOMPARE(e->Edit2->text(), QStringLiteral("预显示最近3条"));
        QCOMPARE(e->Edit2->palette().color(QPalette::Text), QColor(255, 0, 0));
        // Newest first: the first record is 行5 and the last is 行3.
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("行5"));
        e->ADOQuery1->last();
        QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(), QStringLiteral("行3"));
        // The flash goes back to the waiting text.
        e->Timer2Timer();
        QCOMPARE(e->Edit2->text(), QStringLiteral("等待操作..."));
        QCOMPARE(e->Edit2->palette().color(QPalette::Text), QColor(Qt::black));
        // A row count from Option.ini that is no whole number never reaches the statement.
        EditorRig::close(app);
        app.script().messages.clear();
        // A count that is not a whole number is reported as an error quoting it; no query is
        // opened and no boxes are built.
        app.mainForm()->session().RecentRowCount = QStringLiteral("3 名称 as 编号,");
        e = EditorRig::open(app, QStringLiteral("近期"));
        QVERIFY(app.script().last() && app.script().last()->isError);
        QVERIFY(app.script().last()->text.contains(QStringLiteral("3 名称 as 编号,")));
        QVERIFY(!e->ADOQuery1->isOpen());
        QVERIFY(e->FieldEdits.isEmpty());
        // A missing data table: the error text, no rows, no edit boxes.
        EditorRig::close(app);
        app.mainForm()->session().RecentRowCount = QStringLiteral("300");
        app.script().messages.clear();
        // An unknown table name gives an error, no boxes and an empty filter list.
        e = EditorRig::open(app, QStringLiteral("没有的表"));
        QVERIFY(app.script().last() && app.script().last()->isError);
        QVERIFY(e->FieldEdits.isEmpty());
        QCOMPARE(e->RzComboBox1->count(), 0);
    }

    void doubleClickHelpersByType()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        EditorRig::createTable(app, QStringLiteral("类型"),
                               {EditorRig::field(QStringLiteral("标志"), QStringLiteral("Boolean")),
                                EditorRig::field(QStringLiteral("图片"), QStringLiteral("Image")),
                                EditorRig::field(QStringLiteral("数量"), QStringLiteral("Int"), true, false),
                                EditorRig::field(QStringLiteral("时间"), QStringLiteral("DateTime"))});
        TTabulonFrm* e = EditorRig::open(app, QStringLiteral("类型"));
        ScriptedUiServices& s = app.script();
        s.messages.clear();
        // No to the Boolean question makes the box read "False".
        s.answers.push_back(UiServices::Answer::No);
        e->OnDbClK(e->FieldEdits.at(0));
        QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("False"));
        QCOMPARE(s.last()->text, QStringLiteral("您选择是即为真，选择否即为假？"));
        QCOMPARE(s.last()->caption, QStringLiteral("提示！"));
        QCOMPARE(s.last()->buttons, UiServices::Buttons::YesNo);

        e->FieldEdits.at(1)->setText(QStringLiteral("old.png"));
        // An empty file name from the script is a cancelled dialog, which keeps the old text.
        s.fileNames.push_back(QString());   // cancelled
        e->OnDbClK(e->FieldEdits.at(1));
        QCOMPARE(e->FieldEdits.at(1)->text(), QStringLiteral("old.png"));
        const QString picture = QDir::temp().filePath(QStringLiteral("pic.png"));
        s.fileNames.push_back(picture);
        e->OnDbClK(e->FieldEdits.at(1));
        QCOMPARE(e->FieldEdits.at(1)->text(), picture);

        e->FieldEdits.at(2)->setText(QStringLiteral("5"));
        const size_t before = s.messages.size();
        // Double-clicking an Int field asks nothing and changes nothing.
        e->OnDbClK(e->FieldEdits.at(2));   // Int: nothing
        QCOMPARE(s.messages.size(), before);
        QCOMPARE(e->FieldEdits.at(2)->text(), QStringLiteral("5"));

        // The date picker closed without choosing empties the box.
        e->FieldEdits.at(3)->setText(QStringLiteral("2024-01-31 08:00:00"));
        // The date picker closes without a choice and the box is emptied.
        e->OnDbClK(e->FieldEdits.at(3));
        QVERIFY(e->FieldEdits.at(3)->text().isEmpty());

        // Focus colours and the input method by the field's Chinese-input flag.
        e->OnColor(e->FieldEdits.at(2));
        QCOMPARE(e->FieldEdits.at(2)->palette().color(QPalette::Base), QColor(157, 206, 255));
        QVERIFY(!e->FieldEdits.at(2)->testAttribute(Qt::WA_InputMethodEnabled));
        e->OnColor(e->FieldEdits.at(3));
        // 时间 keeps the default Chinese-input flag, so its input method stays on.
        QVERIFY(e->FieldEdits.at(3)->testAttribute(Qt::WA_InputMethodEnabled));
        e->OnExColor(e->FieldEdits.at(2));
        // Leaving the box restores the application's normal base colour.
        QCOMPARE(e->FieldEdits.at(2)->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

        // Each band the report engine prints writes a log row.
        e->frxReport1AfterPrint();
        // One call gives one 打印查询 log row.
        QCOMPARE(app.logRows(QStringLiteral("打印查询")), 1);
    }
};

// Generates main() and runs every slot and its data rows.
QTEST_MAIN(TestEditorBuild)
#include "test_editor_build.moc"
