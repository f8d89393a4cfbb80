// The value, date and vocabulary pickers on a real database.
#include "app/TDM.h"
#include "db/Query.h"
#include "editor/pickers/TCiHuiFrm.h"
#include "editor/pickers/TWordFrm.h"
#include "editor/pickers/TWord_DateFrm.h"
#include "editor/pickers/VocabularyModel.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/TestDatabase.h"
#include "tabledesign/DeliveredDatabase.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The data module on a fresh delivered database with scripted message boxes;
// the pickers need no main window.
class PickerFixture {
public:
    // When the test database did not open, construction stops here with no data module;
    // OPEN_PICKER_FIXTURE then skips before dm() is used. DeliveredDatabase::create builds the
    // delivered tables, among them Bd_客户名称, which the vocabulary tests use.
    explicit PickerFixture(Backend backend) : m_db(backend)
    {
        if (!m_db.isOpen())
            return;
        m_dm = std::make_unique<TDM>(m_db.directory());
        m_dm->useBackend(backend);
        DeliveredDatabase::create(m_dm->connectionName(), m_dm->dialect());
    }
    bool isOpen() const { return m_db.isOpen(); }
    QString skipReason() const { return m_db.skipReason(); }
    TestDatabase& db() { return m_db; }
    TDM& dm() { return *m_dm; }
    ScriptedUiServices& script() { return m_script; }

private:
    // m_db is declared first because the constructor uses it to build m_dm; members go in reverse
    // order, so m_dm is destroyed before the script and the database.
    TestDatabase m_db;
    ScriptedUiServices m_script;
    std::unique_ptr<TDM> m_dm;
};

// Declares a fixture named var and skips the test with the database's own reason when it did not
// open; the cast lets data rows pass the backend as an int.
#define OPEN_PICKER_FIXTURE(var, backendValue)                                                  \
    PickerFixture var(static_cast<Backend>(backendValue));                                       \
    if (!var.isOpen())                                                                          \
        QSKIP(qPrintable(var.skipReason()))

void createCities(PickerFixture& app)
{
    // Three rows with keys 1 to 3: 北京, 保定, 上海; their pinyin initials are bj, bd and sh, so "b"
    // matches two of them and "x" none.
    app.db().exec(QStringLiteral("create table Bd_城市 (编号 integer primary key, 名称 varchar(20))"));
    int key = 1;
    for (const char* city : {"北京", "保定", "上海"})
        app.db().exec(QStringLiteral("insert into Bd_城市 (编号, 名称) values (%1, '%2')").arg(key++).arg(QString::fromUtf8(city)));
}

QStringList listOf(const QComboBox* box)
{
    // The combo box's items in their order, for comparing the candidate list with a QStringList.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The statement the vocabulary picker runs, spacing and case as given; tableOf takes BD_客户名称 from
// it, as vocabularyTableOfStatement checks.
const QString kLookup = QStringLiteral("Select  客户名称,简码  From   BD_客户名称   Where  简码  like  '%DFX%' or  客户名称  like '%DFX%'");

// Counts the placeholder row adding mode stores for DFX: 1 while the picker is open in adding
// mode, 0 once the user has overwritten it.
int placeholderRows()
{
    Query q;
    q.setSql(QStringLiteral("select count(*) from Bd_客户名称 where 客户名称='请单击编辑词汇' and 简码='DFX'"));
    q.open();
    return q.value(0).toInt();
}

} // namespace

class TestPickers : public QObject {
    Q_OBJECT

private slots:
    // Typing pinyin initials narrows the list; the candidate box holds the
    // last match in the grid's order.
    void valuePickerFindsByPinyinCode_data()
    {
        // Each row of addBackendRows gives the int backend the test fetches, so the test runs once
        // per backend.
        addBackendRows();
    }
    void valuePickerFindsByPinyinCode()
    {
        QFETCH(int, backend);
        OPEN_PICKER_FIXTURE(app, backend);
        createCities(app);
        TWordFrm picker(app.dm());
        picker.Field = QStringLiteral("名称");
        picker.Table = QStringLiteral("Bd_城市");
        picker.Value = QStringLiteral("起始");
        picker.show();
        // All three rows load; the grid's one column is headed by the field name and is 300 pixels
        // wide.
        QCOMPARE(picker.values().size(), 3);
        QCOMPARE(picker.DBGrid1->model()->rowCount(), 3);
        QCOMPARE(picker.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(picker.DBGrid1->columnWidth(0), 300);

        // Typed initials and the cities they match, e.g. "b" finds 北京 (bj) and 保定 (bd), "bj" only
        // 北京, "x" nothing.
        const struct {
            const char* typed;
            QStringList expected;
        } cases[] = {{"b", {QStringLiteral("北京"), QStringLiteral("保定")}},
                     {"bj", {QStringLiteral("北京")}},
                     {"sh", {QStringLiteral("上海")}},
                     {"x", {}}};
        for (const auto& c : cases) {
            // The edit text is cleared so each case starts from no typed letters.
            picker.ComboBox1->clearEditText();
            QTest::keyClicks(picker.ComboBox1->lineEdit(), QString::fromLatin1(c.typed));
            // The box shows the typed letters in upper case, e.g. "bj" reads "BJ".
            QCOMPARE(picker.ComboBox1->currentText(), QString::fromLatin1(c.typed).toUpper());
            // The matches in the order of the grid's rows.
            QStringList inGridOrder;
            // The expected list keeps the grid's row order; for "b" it is 北京, 保定, so Edit1 must
            // hold 保定, the last one, and nothing for "x".
            for (const QString& v : picker.values()) {
                if (c.expected.contains(v))
                    inGridOrder << v;
            }
            QCOMPARE(listOf(picker.ComboBox1), inGridOrder);
            QCOMPARE(picker.Edit1->text(), inGridOrder.isEmpty() ? QString() : inGridOrder.last());
        }
        // The caret goes behind the typed letters 10 ms later.
        QTRY_VERIFY(!picker.Timer1->isActive());
        // The last case typed one letter, "x", so the caret sits at 1.
        QCOMPARE(picker.ComboBox1->lineEdit()->cursorPosition(), 1);
        // Typing alone never changes Value; only choosing does.
        QCOMPARE(picker.Value, QStringLiteral("起始"));
    }

    // Each way of choosing sets Value and closes; closing or Return with an
    // empty candidate box keeps the starting text.
    void valuePickerChoosingPaths_data()
    {
        // Each row: how the user chooses, the Value expected afterwards and the dialog's result
        // code.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("result");
        QTest::newRow("code list") << "list" << "北京" << int(QDialog::Accepted);
        QTest::newRow("candidate double-click") << "candidate" << "北京" << int(QDialog::Accepted);
        QTest::newRow("Return with a candidate") << "return" << "北京" << int(QDialog::Accepted);
        QTest::newRow("Return without a candidate") << "return-empty" << "起始" << int(QDialog::Accepted);
        // The empty expected text is replaced below by the text of the grid's third row.
        QTest::newRow("grid double-click") << "grid" << "" << int(QDialog::Accepted);
        QTest::newRow("close button") << "close" << "起始" << int(QDialog::Rejected);
        QTest::newRow("close box") << "closebox" << "起始" << int(QDialog::Rejected);
    }
    void valuePickerChoosingPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(int, result);
        OPEN_PICKER_FIXTURE(app, Backend::Sqlite);
        createCities(app);
        TWordFrm picker(app.dm());
        picker.Field = QStringLiteral("名称");
        picker.Table = QStringLiteral("Bd_城市");
        picker.Value = QStringLiteral("起始");
        picker.show();
        // "BJ" leaves 北京 as the candidate; "Q" matches no city, so Return finds an empty candidate
        // box and Value keeps 起始.
        if (path != QLatin1String("return-empty"))
            QTest::keyClicks(picker.ComboBox1->lineEdit(), QStringLiteral("BJ"));
        else
            QTest::keyClicks(picker.ComboBox1->lineEdit(), QStringLiteral("Q"));
        if (path == QLatin1String("list")) {
            // Item 0 of the code list is 北京, the only match for "BJ".
            emit picker.ComboBox1->activated(0);
        } else if (path == QLatin1String("candidate")) {
            QTest::mouseDClick(picker.Edit1, Qt::LeftButton);
        } else if (path.startsWith(QLatin1String("return"))) {
            QTest::keyClick(picker.ComboBox1->lineEdit(), Qt::Key_Return);
        } else if (path == QLatin1String("grid")) {
            picker.DBGrid1->setCurrentIndex(picker.DBGrid1->model()->index(2, 0));
            // The expected value is read from the grid's model rather than assumed, so it follows
            // whatever order the grid shows.
            expected = picker.DBGrid1->model()->index(2, 0).data().toString();
            emit picker.DBGrid1->doubleClicked(picker.DBGrid1->currentIndex());
        } else if (path == QLatin1String("close")) {
            picker.RzToolButton1->click();
        } else {
            picker.close();
        }
        // Every path closes the window; the close button and close box reject and leave Value as
        // it started.
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), result);
        QCOMPARE(picker.Value, expected);
    }

    // A field the table does not have shows the engine's error when the picker opens.
    void valuePickerUnknownFieldShowsError()
    {
        OPEN_PICKER_FIXTURE(app, Backend::Sqlite);
        createCities(app);
        TWordFrm picker(app.dm());
        // A field Bd_城市 lacks: the engine's error reaches the scripted message boxes and no values
        // load.
        picker.Field = QStringLiteral("全部显示");
        picker.Table = QStringLiteral("Bd_城市");
        picker.show();
        QVERIFY(app.script().last() && app.script().last()->isError);
        QVERIFY(picker.values().isEmpty());
        // A name that is no identifier never reaches the statement.
        TWordFrm bad(app.dm());
        // An injected statement as a field name: it is reported as an error and all three rows of
        // Bd_城市 remain.
        bad.Field = QStringLiteral("名称 from Bd_城市; drop table Bd_城市 --");
        bad.Table = QStringLiteral("Bd_城市");
        bad.show();
        QVERIFY(app.script().last()->isError);
        QCOMPARE(app.db().count(QStringLiteral("Bd_城市")), 3);
    }

    void datePickerSteps_data()
    {
        // Right and Left step one month, Up and Down one year, clamped to the month's last day: 31
        // January 2024 plus a month is 29 February, 29 February 2024 plus a year is 28 February
        // 2025; the time is kept, and Return writes an unpadded start in the padded form.
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("> from 31 January") << "2024-01-31 08:00:00" << int(Qt::Key_Right) << "2024-02-29 08:00:00";
        QTest::newRow("< from 31 March") << "2024-03-31 23:59:59" << int(Qt::Key_Left) << "2024-02-29 23:59:59";
        QTest::newRow(">> from 29 February") << "2024-02-29 12:00:00" << int(Qt::Key_Up) << "2025-02-28 12:00:00";
        QTest::newRow("<< one year") << "2024-05-06 07:08:09" << int(Qt::Key_Down) << "2023-05-06 07:08:09";
        QTest::newRow("Return keeps the date") << "2024-5-6 7:08:09" << int(Qt::Key_Return) << "2024-05-06 07:08:09";
    }
    void datePickerSteps()
    {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(QString, expected);
        ScriptedUiServices script;
        TWord_DateFrm picker;
        picker.StartText = start;
        picker.show();
        // A start text was given, so no clock runs.
        QVERIFY(!picker.Timer1->isActive());
        // Keys reach the window before the calendar, which would move its own selection.
        QTest::keyClick(picker.MonthCalendar1, Qt::Key(key));
        // Step keys only move the date; Result stays empty until Return on the time box accepts.
        if (key != Qt::Key_Return) {
            QCOMPARE(picker.Result, QString());
            QTest::keyClick(picker.DateTimePicker1, Qt::Key_Return);
        }
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        QCOMPARE(picker.Result, expected);
    }

    void datePickerButtonsAndClock()
    {
        ScriptedUiServices script;
        {
            TWord_DateFrm picker;
            picker.StartText = QStringLiteral("2024-01-31 08:00:00");
            picker.show();
            // From 31 January RzToolButton4 moves the calendar to 29 February, and RzToolButton1
            // accepts with the start time kept.
            picker.RzToolButton4->click();
            QCOMPARE(picker.MonthCalendar1->selectedDate(), QDate(2024, 2, 29));
            picker.RzToolButton1->click();
            QCOMPARE(picker.Result, QStringLiteral("2024-02-29 08:00:00"));
        }
        {
            // An empty box: today with a running clock.
            TWord_DateFrm picker;
            // A text of spaces counts as empty: the picker shows today and starts a one-second
            // clock.
            picker.StartText = QStringLiteral("   ");
            // One second of slack on each side allows for a second boundary between the reading
            // and the choice.
            const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
            picker.show();
            QVERIFY(picker.Timer1->isActive());
            QCOMPARE(picker.Timer1->interval(), 1000);
            picker.DateTimePicker1->setTime(QTime(1, 2, 3));
            // The running clock overwrites a time set by hand within three seconds.
            QTRY_VERIFY_WITH_TIMEOUT(picker.DateTimePicker1->time() != QTime(1, 2, 3), 3000);
            // Activating the selected date chooses it; Result is checked as a yyyy-MM-dd HH:mm:ss
            // text within a second of now.
            emit picker.MonthCalendar1->activated(picker.MonthCalendar1->selectedDate());
            const QDateTime chosen = QDateTime::fromString(picker.Result, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QVERIFY(chosen.isValid());
            QVERIFY(chosen >= before && chosen <= QDateTime::currentDateTime().addSecs(1));
        }
        {
            // The close box returns an empty text.
            TWord_DateFrm picker;
            picker.StartText = QStringLiteral("2024-01-31 08:00:00");
            picker.show();
            // The close box rejects and leaves Result empty, not the start text.
            picker.close();
            QCOMPARE(picker.result(), int(QDialog::Rejected));
            QCOMPARE(picker.Result, QString());
        }
        // None of the three date pickers showed a message.
        QVERIFY(script.messages.empty());
    }

    // Adding mode stores the placeholder row before the user sees the window.
    void vocabularyPickerPlaceholderAndChoice_data()
    {
        addBackendRows();
    }
    void vocabularyPickerPlaceholderAndChoice()
    {
        QFETCH(int, backend);
        OPEN_PICKER_FIXTURE(app, backend);
        {
            // Adding mode: with editing allowed and a code no row has, showing the picker stores
            // the placeholder row for DFX, shows the navigator and starts Result at the code as
            // typed.
            TCiHuiFrm picker(app.dm());
            picker.Statement = kLookup;
            picker.StartCode = QStringLiteral("dfx");
            picker.EditingAllowed = true;
            picker.show();
            QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
            QCOMPARE(placeholderRows(), 1);
            QVERIFY(picker.RzDBNavigator2->isVisible());
            QCOMPARE(picker.Result, QStringLiteral("dfx"));
            QCOMPARE(picker.DBGridEh1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("词汇"));
            QCOMPARE(picker.DBGridEh1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("简码"));
            QCOMPARE(picker.DBGridEh1->columnWidth(0), 120);
            QCOMPARE(picker.DBGridEh1->columnWidth(1), 150);

            // The user overwrites the placeholder and chooses it with Return.
            const QModelIndex word = picker.DBGridEh1->currentIndex().siblingAtColumn(0);
            // Overwrites the placeholder's word through the grid's model; Return then chooses that
            // row and closes.
            QVERIFY(picker.DBGridEh1->model()->setData(word, QStringLiteral("东方星")));
            QTest::keyClick(picker.DBGridEh1, Qt::Key_Return);
            QVERIFY(!picker.isVisible());
            QCOMPARE(picker.Result, QStringLiteral("东方星"));
        }
        // After the picker is gone the placeholder is gone too, and the row holds 东方星 with the
        // code DFX in upper case.
        QCOMPARE(placeholderRows(), 0);
        Query q;
        q.setSql(QStringLiteral("select 简码 from Bd_客户名称 where 客户名称='东方星'"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.text(0), QStringLiteral("DFX"));

        // Found again without editing: no navigator, closing gives the starting code.
        TCiHuiFrm again(app.dm());
        again.Statement = kLookup;
        // A trailing space still finds the one stored row; without editing the navigator stays
        // hidden, and RzBitBtn1 returns the start code unchanged, space included.
        again.StartCode = QStringLiteral("dfx ");
        again.show();
        QVERIFY(!again.RzDBNavigator2->isVisible());
        QCOMPARE(again.DBGridEh1->model()->rowCount(), 1);
        again.RzBitBtn1->click();
        QCOMPARE(again.Result, QStringLiteral("dfx "));
    }

    void vocabularyRowsAreLive()
    {
        OPEN_PICKER_FIXTURE(app, Backend::Sqlite);
        // A stored DFX row, so the picker finds one row and adds no placeholder.
        app.db().exec(QStringLiteral("insert into Bd_客户名称 (客户名称, 简码) values ('大方县', 'DFX')"));
        const int stored = app.db().count(QStringLiteral("Bd_客户名称"));
        TCiHuiFrm picker(app.dm());
        picker.Statement = kLookup;
        picker.StartCode = QStringLiteral("dfx");
        picker.show();
        QCOMPARE(picker.DBGridEh1->model()->rowCount(), 1);
        // The query's table is the name as written in the statement, upper-case BD included.
        QCOMPARE(picker.ADOQuery1->table(), QStringLiteral("BD_客户名称"));

        // A new row, stored by the navigator's post.
        picker.insertRow();
        QModelIndex current = picker.DBGridEh1->currentIndex();
        picker.DBGridEh1->model()->setData(current.siblingAtColumn(0), QStringLiteral("东风乡"));
        picker.DBGridEh1->model()->setData(current.siblingAtColumn(1), QStringLiteral("DFX2"));
        picker.postRow();
        QCOMPARE(app.db().count(QStringLiteral("Bd_客户名称")), stored + 1);

        // A change dropped by cancel, a change stored by leaving the row.
        picker.DBGridEh1->model()->setData(current.siblingAtColumn(0), QStringLiteral("不要"));
        // Cancel drops the unsaved edit and the cell shows the stored 东风乡 again.
        picker.cancelRow();
        QCOMPARE(current.siblingAtColumn(0).data().toString(), QStringLiteral("东风乡"));
        picker.DBGridEh1->model()->setData(current.siblingAtColumn(0), QStringLiteral("东风镇"));
        // Moving to row 0 leaves the edited row, which stores 东风镇, as the query below shows.
        picker.DBGridEh1->setCurrentIndex(picker.DBGridEh1->model()->index(0, 0));
        Query q;
        q.setSql(QStringLiteral("select count(*) from Bd_客户名称 where 客户名称='东风镇' and 简码='DFX2'"));
        q.open();
        QCOMPARE(q.value(0).toInt(), 1);

        // Delete asks first; the answer Cancel keeps the row.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        // The first delete asks and gets Cancel, so the count is unchanged; the second, with no
        // answer queued, removes the row and leaves one row in the grid.
        picker.deleteRow();
        QCOMPARE(app.db().count(QStringLiteral("Bd_客户名称")), stored + 1);
        picker.deleteRow();
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        QCOMPARE(app.db().count(QStringLiteral("Bd_客户名称")), stored);
        QCOMPARE(picker.DBGridEh1->model()->rowCount(), 1);
    }

    void vocabularyTableOfStatement_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("table");
        QTest::newRow("lookup") << kLookup << "BD_客户名称";
        QTest::newRow("lower case") << "select 品名,简码 from bd_品名设置 where 1=1" << "bd_品名设置";
        // A derived table gives no plain table name, so tableOf returns an empty text.
        QTest::newRow("no plain name") << "select a from (select 1 as a) t" << "";
    }
    void vocabularyTableOfStatement()
    {
        QFETCH(QString, statement);
        QFETCH(QString, table);
        QCOMPARE(VocabularyModel::tableOf(statement), table);
    }
};

// QTEST_MAIN builds the application and runs every private slot of TestPickers.
QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
