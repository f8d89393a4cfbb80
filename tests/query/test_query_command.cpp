// The query command on the open record editor, on SQLite and PostgreSQL.
#include "app/TDM.h"
#include "db/Query.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "summaries/conditions/TSetDataBaseFrm.h"
#include "support/AppFixture.h"
#include "tabledesign/SchemaOperations.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Records the texts of the wait notices shown while it lives.
class ShownNotices : public QObject {
public:
    // Filtering the whole application catches Show events for every object, including notices that
    // are created and destroyed inside a single call.
    ShownNotices() { qApp->installEventFilter(this); }
    ~ShownNotices() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A notice is recognised by its object name, and its text is read from the label with the
        // matching object name.
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("WaitNotice"))
            if (const auto* label = watched->findChild<QLabel*>(QStringLiteral("WaitNoticeText")))
                texts << label->text();
        // Returning false lets every event continue to its target.
        return false;
    }
};

// Width and decimals depend only on the type, so each field built here gets a complete definition.
FieldDef field(const QString& name, const QString& type)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.width = type == QLatin1String("VarChar") ? QStringLiteral("50") : QStringLiteral("8");
    d.decimals = type == QLatin1String("Float") ? QStringLiteral("53") : QStringLiteral("0");
    return d;
}

// The table 客户 (名称 VarChar, 数量 Int) with rows created at known times.
void createCustomers(AppFixture& app)
{
    // Every schema and data step goes through the fixture's connection.
    const QString c = app.dm().connectionName();
    const QList<FieldDef> defs{field(QStringLiteral("名称"), QStringLiteral("VarChar")),
                               field(QStringLiteral("数量"), QStringLiteral("Int"))};
    // The definitions are written before the data table is rebuilt, so the table is built from
    // them.
    SchemaOperations::createDefinitionTable(c, app.dm().dialect(), QStringLiteral("客户"));
    SchemaOperations::writeDefinitions(c, QStringLiteral("客户"), defs);
    SchemaOperations::rebuildDataTable(c, app.dm().dialect(), QStringLiteral("客户"), defs);
    // In insertion order these rows get keys 1 to 6, as the remaining keys after the deletes
    // confirm. January 2024 holds 甲 5, 乙 7, 丙 11 and O'Neil 19; 甲 13 is in February and 乙 17 is in
    // December 2023. The amounts add up to 72.
    const struct {
        const char* name;
        int amount;
        const char* created;
    } rows[] = {{"甲", 5, "2024-01-05 10:00:00"},  {"乙", 7, "2024-01-20 09:30:00"}, {"丙", 11, "2024-01-10 08:00:00"},
                {"甲", 13, "2024-02-03 12:00:00"}, {"乙", 17, "2023-12-31 23:59:59"}, {"O'Neil", 19, "2024-01-15 00:00:00"}};
    for (const auto& r : rows) {
        Query q(c);
        q.setSql(QStringLiteral("insert into Bd_客户 (名称, 数量, 创建日期) values (:A, :B, :C)"));
        q.setParam(QStringLiteral("A"), QString::fromUtf8(r.name));
        q.setParam(QStringLiteral("B"), r.amount);
        // The time is parsed with a fixed format, so it is stored as a date-time rather than as
        // text.
        q.setParam(QStringLiteral("C"), QDateTime::fromString(QString::fromLatin1(r.created), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.execSql();
    }
}

TTabulonFrm* openCustomers(AppFixture& app)
{
    TMainForm* form = app.mainForm();
    // The editor opens on the names set here: the Bd_ data table and the Bsys_ definition table.
    form->session().CurrentTable = QStringLiteral("Bd_客户");
    form->session().CurrentDefTable = QStringLiteral("Bsys_客户");
    // openIn may return null; every caller checks the result.
    TTabulonFrm* editor = TTabulonFrm::openIn(*form, QStringLiteral("客户"));
    if (editor)
        editor->buildNow();
    // Only what the query says matters from here on (the main window may have
    // reported its missing background picture).
    app.script().messages.clear();
    return editor;
}

// Answers the conditions dialog: a range on 创建日期 (none when from == to) and the joining button.
std::function<int(QDialog*)> answerConditions(const QDateTime& from, const QDateTime& to, bool useOr = false,
                                              QStringList* columns = nullptr)
{
    // The lambda captures by value, so only the pointer to the column list is copied, and the list
    // must outlive the call.
    return [=](QDialog* d) {
        auto* f = qobject_cast<TSetDataBaseFrm*>(d);
        // Any dialog other than the conditions form gets Rejected.
        if (!f)
            return int(QDialog::Rejected);
        f->show();
        // The column combo's items are copied before anything is set.
        if (columns)
            for (int i = 0; i < f->ComboBox1->count(); ++i)
                *columns << f->ComboBox1->itemText(i);
        f->RadioButton1->setChecked(true);
        f->DateTimePicker1->setDate(from.date());
        f->DateTimePicker2->setTime(from.time());
        f->DateTimePicker3->setDate(to.date());
        f->DateTimePicker4->setTime(to.time());
        (useOr ? f->OrBtn : f->AndBtn)->click();
        return f->result();
    };
}

// These two bound all of January 2024 with both ends included. Passing kJan1 as both ends gives no
// range.
const QDateTime kJan1(QDate(2024, 1, 1), QTime(0, 0, 0));
const QDateTime kJan31(QDate(2024, 1, 31), QTime(23, 59, 59));

QList<int> keys(EditorDataSet* ds)
{
    // Column 0 holds the key, and the totals row reads as 0 there.
    QList<int> out;
    for (int row = 0; row < ds->recordCount(); ++row)
        out << ds->valueAt(row, 0).toInt();
    return out;
}

} // namespace

class TestQueryCommand : public QObject {
    Q_OBJECT

private slots:
    // Two values and a January range: the matching rows newest first, then the totals row.
    void queryWithValuesAndRange_data() { addBackendRows(); }
    void queryWithValuesAndRange()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        createCustomers(app);
        TTabulonFrm* e = openCustomers(app);
        QVERIFY(e && e->isBuilt());
        // One edit for each defined field, 名称 and 数量.
        QCOMPARE(e->FieldEdits.size(), 2);

        // A filter typed before the query.
        e->RzComboBox1->setCurrentText(QStringLiteral("名称"));
        e->RzComboBox2->setCurrentText(QStringLiteral("="));
        QTest::keyClicks(e->Edit1, QStringLiteral("x"));
        // Typing into the filter edit starts a delayed filter that has not run yet.
        QVERIFY(e->filterPending());
        // Comma-separated values become an in list.
        e->editForField(QStringLiteral("名称"))->setText(QStringLiteral("甲,乙"));

        QStringList columns;
        app.script().modalHandlers.push_back(answerConditions(kJan1, kJan31, false, &columns));
        app.mainForm()->toolButton(QStringLiteral("ViewBtn1"))->click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("SetDataBaseFrm")});
        // The condition columns are 全部显示 and the three data columns; 创建日期 is not among them.
        QCOMPARE(columns, (QStringList{QStringLiteral("全部显示"), QStringLiteral("编号"), QStringLiteral("名称"),
                                       QStringLiteral("数量")}));

        QCOMPARE(app.mainForm()->session().LastQueryCondition,
                 QStringLiteral(" where  (名称 in ('甲','乙')) and  (创建日期  between '2024-01-01 00:00:00' and "
                                "'2024-01-31 23:59:59')"));
        EditorDataSet* ds = e->ADOQuery1;
        // Within the January range, 甲 and 乙 match rows 1 and 2. Row 4 is in February and row 5 in
        // December, so both fall outside. Rows come in descending key order, then the totals row.
        QCOMPARE(keys(ds), (QList<int>{2, 1, 0}));
        // The totals row sums 数量: 5 + 7 = 12. Its 名称 is empty.
        QCOMPARE(ds->valueAt(2, 2).toInt(), 12);
        QVERIFY(ds->valueAt(2, 1).isNull());
        QCOMPARE(e->Edit2->text(), QStringLiteral("有2条符合"));

        // The filter bar was reset without running its filter; the edit area keeps its texts.
        QCOMPARE(e->Edit1->text(), QString());
        QCOMPARE(e->RzComboBox1->currentIndex(), -1);
        QCOMPARE(e->RzComboBox2->currentIndex(), -1);
        QVERIFY(!e->filterPending());
        // Waiting past the filter delay shows that the reset filter does not fire later and undo
        // the query.
        QTest::qWait(TTabulonFrm::FilterDelayMs + 50);
        QCOMPARE(keys(ds), (QList<int>{2, 1, 0}));
        QVERIFY(!app.mainForm()->session().LastQueryCondition.isEmpty());
        QCOMPARE(e->editForField(QStringLiteral("名称"))->text(), QStringLiteral("甲,乙"));

        // Delete set removes exactly the rows the query found.
        app.mainForm()->toolButton(QStringLiteral("BtnRecycle"))->click();
        // Two of the six rows were deleted.
        QCOMPARE(app.db().count(QStringLiteral("Bd_客户")), 4);
        // Confirms that the fixture runs on the backend named in the data row.
        QCOMPARE(app.dm().dialect().backend(), Backend(backend));
        Query left(app.dm().connectionName());
        left.setSql(QStringLiteral("select 编号 from Bd_客户 order by 编号"));
        left.open();
        QList<int> remaining;
        for (left.first(); !left.eof(); left.next())
            remaining << left.value(0).toInt();
        // Keys 1 and 2 are gone.
        QCOMPARE(remaining, (QList<int>{3, 4, 5, 6}));
    }

    // "或者" joins the edits with or; the range still binds with and.
    void orJoinsEdits_data() { addBackendRows(); }
    void orJoinsEdits()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        createCustomers(app);
        TTabulonFrm* e = openCustomers(app);
        QVERIFY(e);
        e->editForField(QStringLiteral("名称"))->setText(QStringLiteral("丙"));
        e->editForField(QStringLiteral("数量"))->setText(QStringLiteral("13,17"));
        app.script().modalHandlers.push_back(answerConditions(kJan1, kJan1, true));
        app.mainForm()->ViewBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // Because from equals to, no range is added, and the two edits are joined with or.
        QCOMPARE(app.mainForm()->session().LastQueryCondition, QStringLiteral(" where  (名称 in ('丙')) or  (数量 in ('13','17'))"));
        // 丙 is row 3, and 13 and 17 are rows 4 and 5. The totals row holds 11 + 13 + 17 = 41.
        QCOMPARE(keys(e->ADOQuery1), (QList<int>{5, 4, 3, 0}));
        QCOMPARE(e->ADOQuery1->valueAt(3, 2).toInt(), 41);
        QCOMPARE(e->Edit2->text(), QStringLiteral("有3条符合"));
    }

    // "或者" and a range: the range restricts every condition, in the query and
    // in the delete set, whose question says how many rows go.
    void orWithARangeRestrictsEveryCondition_data() { addBackendRows(); }
    void orWithARangeRestrictsEveryCondition()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        createCustomers(app);
        TTabulonFrm* e = openCustomers(app);
        QVERIFY(e);
        e->editForField(QStringLiteral("名称"))->setText(QStringLiteral("甲"));   // rows 1 (January) and 4 (February)
        e->editForField(QStringLiteral("数量"))->setText(QStringLiteral("7"));    // row 2 (January)
        app.script().modalHandlers.push_back(answerConditions(kJan1, kJan31, true));
        app.mainForm()->ViewBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // 甲 or 7 matches rows 1, 4 and 2, but the January range drops row 4.
        QCOMPARE(keys(e->ADOQuery1), (QList<int>{2, 1, 0}));

        app.script().answers.push_back(UiServices::Answer::Ok);
        ShownNotices notices;
        app.mainForm()->BtnRecycleClick();
        // The question counts the same two rows that the query found.
        QCOMPARE(app.script().last()->text, QStringLiteral("您确定要删除这些数据吗？\n共有2条数据将被删除。"));
        // The delete runs under a notice that says what it does, gone when it is done.
        QCOMPARE(notices.texts, QStringList{QStringLiteral("正在删除2条数据，请稍候……")});
        // Once the delete ends, the notice is gone and no override cursor is left.
        QVERIFY(!app.mainForm()->findChild<QWidget*>(QStringLiteral("WaitNotice")));
        QVERIFY(!QApplication::overrideCursor());
        Query left(app.dm().connectionName());
        left.setSql(QStringLiteral("select 编号 from Bd_客户 order by 编号"));
        left.open();
        QList<int> remaining;
        for (left.first(); !left.eof(); left.next())
            remaining << left.value(0).toInt();
        // Row 4, 甲 in February, is kept, so the range also restricted the or-joined condition in
        // the delete.
        QCOMPARE(remaining, (QList<int>{3, 4, 5, 6}));
    }

    // Nothing typed and the dialog closed: every row and the totals row, no condition.
    void closedDialogShowsEveryRow_data() { addBackendRows(); }
    void closedDialogShowsEveryRow()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        createCustomers(app);
        TTabulonFrm* e = openCustomers(app);
        QVERIFY(e);
        app.mainForm()->session().LastQueryCondition = QStringLiteral("old");
        // With no handler, showModal returns Rejected.
        app.mainForm()->ViewBtn1Click();   // no handler: the dialog is closed without choosing
        // The old condition is cleared rather than kept.
        QVERIFY(app.mainForm()->session().LastQueryCondition.isEmpty());
        QCOMPARE(keys(e->ADOQuery1), (QList<int>{6, 5, 4, 3, 2, 1, 0}));
        // 5 + 7 + 11 + 13 + 17 + 19 = 72.
        QCOMPARE(e->ADOQuery1->valueAt(6, 2).toInt(), 72);
        QCOMPARE(e->Edit2->text(), QStringLiteral("有6条符合"));
        // Without a condition delete set refuses.
        app.mainForm()->BtnRecycleClick();
        QVERIFY(app.script().last());
        QCOMPARE(app.script().last()->text, QStringLiteral("没有进行查询操作，请查询后，删除查询数据"));
        // All six rows are still there.
        QCOMPARE(app.db().count(QStringLiteral("Bd_客户")), 6);
    }

    // No match: only the totals row, with NULL sums; a quote in a value is matched literally.
    void noMatchAndQuotedValue_data() { addBackendRows(); }
    void noMatchAndQuotedValue()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        createCustomers(app);
        TTabulonFrm* e = openCustomers(app);
        QVERIFY(e);
        QLineEdit* name = e->editForField(QStringLiteral("名称"));
        name->setText(QStringLiteral("无此人"));
        // No handler is queued, so the dialog is rejected and only the edit's condition applies.
        app.mainForm()->ViewBtn1Click();
        QCOMPARE(keys(e->ADOQuery1), QList<int>{0});
        // With no matching rows, the sum is NULL rather than 0.
        QVERIFY(e->ADOQuery1->valueAt(0, 2).isNull());
        QCOMPARE(e->Edit2->text(), QStringLiteral("有0条符合"));

        name->setText(QStringLiteral("O'Neil,丙"));
        app.mainForm()->ViewBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // The quote in O'Neil is doubled, so the literal stays intact. The matches are rows 6 and
        // 3.
        QCOMPARE(app.mainForm()->session().LastQueryCondition, QStringLiteral(" where  (名称 in ('O''Neil','丙'))"));
        QCOMPARE(keys(e->ADOQuery1), (QList<int>{6, 3, 0}));
    }

    // Letters for an Int field: the error is shown, the grid is empty, the condition is kept.
    void lettersForAnIntField_data() { addBackendRows(); }
    void lettersForAnIntField()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        createCustomers(app);
        TTabulonFrm* e = openCustomers(app);
        QVERIFY(e);
        e->editForField(QStringLiteral("数量"))->setText(QStringLiteral("abc"));
        app.mainForm()->ViewBtn1Click();
        QVERIFY(app.script().last() && app.script().last()->isError);
        // The condition is stored even though running it failed.
        QCOMPARE(app.mainForm()->session().LastQueryCondition, QStringLiteral(" where  (数量 in ('abc'))"));
        // After the error the grid has no rows at all, not even the totals row.
        QCOMPARE(e->ADOQuery1->recordCount(), 0);
    }

    void noEditorDoesNothing()
    {
        // This fixture opens no editor.
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();
        app.mainForm()->ViewBtn1Click();
        // Without an editor, the command shows neither the dialog nor a message.
        QVERIFY(app.script().shownDialogs.isEmpty());
        QVERIFY(app.script().messages.empty());
    }
};

QTEST_MAIN(TestQueryCommand)
#include "test_query_command.moc"
