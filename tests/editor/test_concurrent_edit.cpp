// Two operators, one record: a save or delete of a row another connection
// changed after it was loaded asks, showing both versions, and writes only
// what the operator chose; the log names both operators.
#include "EditorRig.h"
#include "app/TDM.h"
#include "db/Query.h"
#include "db/RecordWrites.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/TMainForm.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QTableView>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QtTest>

namespace {

// The table name given to EditorRig; its tables are Bd_销售 and Bsys_销售.
const QString kTable = QStringLiteral("销售");
// Connection name of the second program, separate from the fixture's own connection.
const QString kOther = QStringLiteral("other_operator");

// The second operator's program: a connection of its own to the same database.
struct OtherProgram {
    // The clone copies the main connection's settings under kOther, so both connections reach the
    // same database and write to it on their own.
    explicit OtherProgram(AppFixture& app) : m_app(app)
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(app.dm().connectionName(), kOther);
        if (!db.open())
            qFatal("the second connection did not open");
    }
    // Drops the second connection when the test's OtherProgram goes out of scope.
    ~OtherProgram() { QSqlDatabase::removeDatabase(kOther); }

    // 张三 loads the row and saves 名称 as `name`.
    void rename(qlonglong key, const QString& name)
    {
        const QStringList columns{QStringLiteral("编号"), QStringLiteral("名称")};
        Query q(kOther);
        q.setSql(QStringLiteral("select 编号, 名称 from Bd_销售 where 编号=%1").arg(key));
        q.open();
        // The snapshot is taken from this connection's own read, so the guarded save below finds
        // no conflict and goes through.
        const RowGuard::Loaded loaded{columns, {q.value(0), q.value(1)}};
        q.close();
        // The write is recorded under the second operator's name, which the questions and log rows
        // checked later must contain.
        const RecordWrites::GuardedWrite w = RecordWrites::saveLoaded(
            kOther, m_app.dm().dialect(), QStringLiteral("Bd_销售"), key,
            {{QStringLiteral("名称"), FieldType::VarChar, name}}, QDateTime::currentDateTime(), loaded,
            QStringLiteral("张三"), false);
        QVERIFY(w.written);
    }
    AppFixture& m_app;
};

// Creates 销售 with 名称 and 数量 and one row ("甲", 1), then opens the editor on its first row and calls
// GridToData before any test reads loadedKey or the edit boxes.
TTabulonFrm* openSales(AppFixture& app)
{
    EditorRig::createTable(app, kTable,
                           {EditorRig::field(QStringLiteral("名称"), QStringLiteral("VarChar")),
                            EditorRig::field(QStringLiteral("数量"), QStringLiteral("Int"))});
    EditorRig::addRow(app, kTable, {QStringLiteral("名称"), QStringLiteral("数量")}, {QStringLiteral("甲"), QStringLiteral("1")});
    TTabulonFrm* e = EditorRig::open(app, kTable);
    // Makes the single row the current record.
    e->ADOQuery1->first();
    e->GridToData();
    return e;
}

QString storedName(AppFixture& app, qlonglong key)
{
    // Reads through the main connection, so it shows what is stored, not what the editor holds.
    return EditorRig::scalar(app, QStringLiteral("select 名称 from Bd_销售 where 编号=%1").arg(key)).toString();
}

QString lastLog(AppFixture& app, const QString& type)
{
    Query q(app.dm().connectionName());
    // Newest first, so the first row is the latest entry of that type.
    q.setSql(QStringLiteral("select 操作人, 原始记录 from Bd_系统日志 where 操作类型=:A order by 编号 desc"));
    q.setParam(QStringLiteral("A"), type);
    q.open();
    // For example, "admin|销售表格编号1：…", or an empty string when no entry of that type exists.
    return q.isEmpty() ? QString() : q.text(0) + '|' + q.text(1);
}

void addAnswerRows()
{
    // Both columns are ints; the test casts them back to Backend and UiServices::Answer.
    QTest::addColumn<int>("backend");
    QTest::addColumn<int>("answer");
    for (const auto& [name, backend] : {std::pair{"SQLite", Backend::Sqlite}, std::pair{"PostgreSQL", Backend::Postgres}})
        for (const auto& [label, answer] : {std::pair{"overwrite", UiServices::Answer::Yes},
                                            std::pair{"take the other's", UiServices::Answer::No},
                                            std::pair{"cancel", UiServices::Answer::Cancel}})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, label))) << int(backend) << int(answer);
}

} // namespace

class TestConcurrentEdit : public QObject {
    Q_OBJECT

private slots:
    // Runs the test once for each backend and each answer.
    void saveOfARowChangedByAnother_data() { addAnswerRows(); }
    void saveOfARowChangedByAnother()
    {
        QFETCH(int, backend);
        QFETCH(int, answer);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app);
        // The key of the row the editor loaded; the second program changes that same row.
        const qlonglong key = e->loadedKey();
        QVERIFY(key > 0);
        OtherProgram other(app);
        // The change comes after the editor loaded the row, so the editor's loaded snapshot no
        // longer matches what is stored.
        other.rename(key, QStringLiteral("乙改"));

        e->FieldEdits.at(0)->setText(QStringLiteral("甲改"));
        app.script().messages.clear();
        // The queued answer is the one given to the conflict question raised by the save.
        app.script().answers.push_back(UiServices::Answer(answer));
        app.mainForm()->SaveBtn1Click();

        QVERIFY(!app.script().messages.empty());
        const QString question = app.script().messages.front().text;
        QVERIFY2(question.contains(QStringLiteral("张三")), qPrintable(question));
        // Each differing field is listed with the operator's typed value and the other operator's
        // stored value.
        QVERIFY2(question.contains(QStringLiteral("名称：您的“甲改”，张三的“乙改”")), qPrintable(question));
        QCOMPARE(app.script().messages.front().caption, QStringLiteral("数据已被修改"));

        switch (UiServices::Answer(answer)) {
        case UiServices::Answer::Yes:
            QCOMPARE(storedName(app, key), QStringLiteral("甲改"));
            // Overwriting writes exactly one 修改 log row besides the 覆盖修改 entry that names both
            // operators.
            QCOMPARE(app.logRows(QStringLiteral("修改")), 1);
            QCOMPARE(lastLog(app, QStringLiteral("覆盖修改")),
                     QStringLiteral("admin|销售表格编号%1：admin覆盖了张三的修改").arg(key));
            break;
        case UiServices::Answer::No:
            QCOMPARE(storedName(app, key), QStringLiteral("乙改"));
            QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("乙改"));
            // Taking the other's version writes nothing of the operator's, so no 修改 row is logged.
            QCOMPARE(app.logRows(QStringLiteral("修改")), 0);
            // The other's version is now the one loaded: a save goes through without a question.
            app.script().messages.clear();
            e->FieldEdits.at(0)->setText(QStringLiteral("丙"));
            // No answer is queued here; any question would find none, and the check below expects
            // no message at all.
            app.mainForm()->SaveBtn1Click();
            QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
            QCOMPARE(storedName(app, key), QStringLiteral("丙"));
            break;
        default:
            QCOMPARE(storedName(app, key), QStringLiteral("乙改"));
            // Cancel writes nothing and leaves the typed text in the box.
            QCOMPARE(e->FieldEdits.at(0)->text(), QStringLiteral("甲改"));
            QCOMPARE(app.logRows(QStringLiteral("修改")), 0);
        }
    }

    // A cell typed into the grid and posted by 保存 is guarded the same way.
    void gridEditOfARowChangedByAnother_data() { addAnswerRows(); }
    void gridEditOfARowChangedByAnother()
    {
        QFETCH(int, backend);
        QFETCH(int, answer);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app);
        EditorDataSet* ds = e->ADOQuery1;
        // The key is read from the dataset's current record, which is the row behind grid row 0.
        const qlonglong key = ds->value(QStringLiteral("编号")).toLongLong();
        QAbstractItemModel* m = e->DBGrid1->model();
        const QModelIndex name = m->index(0, ds->fieldIndex(QStringLiteral("名称")));
        OtherProgram other(app);
        other.rename(key, QStringLiteral("乙改"));

        // Typing into the grid puts the dataset into editing without writing; the save posts it.
        QVERIFY(m->setData(name, QStringLiteral("甲改")));
        app.script().messages.clear();
        app.script().answers.push_back(UiServices::Answer(answer));
        app.mainForm()->SaveBtn1Click();

        QVERIFY(!app.script().messages.empty());
        const QString question = app.script().messages.front().text;
        QVERIFY2(question.contains(QStringLiteral("名称：您的“甲改”，张三的“乙改”")), qPrintable(question));
        QCOMPARE(app.script().messages.front().caption, QStringLiteral("数据已被修改"));
        switch (UiServices::Answer(answer)) {
        case UiServices::Answer::Yes:
            QCOMPARE(storedName(app, key), QStringLiteral("甲改"));
            QCOMPARE(lastLog(app, QStringLiteral("覆盖修改")),
                     QStringLiteral("admin|销售表格编号%1：admin覆盖了张三的修改").arg(key));
            break;
        case UiServices::Answer::No:
            QCOMPARE(storedName(app, key), QStringLiteral("乙改"));
            QCOMPARE(name.data().toString(), QStringLiteral("乙改"));
            QCOMPARE(lastLog(app, QStringLiteral("覆盖修改")), QString());
            break;
        default:
            QCOMPARE(storedName(app, key), QStringLiteral("乙改"));
            QCOMPARE(name.data().toString(), QStringLiteral("甲改"));   // still typed, not written
            // After Cancel the edit is still pending, and the test ends here without the follow-up
            // edit.
            QVERIFY(ds->isEditing());
            QCOMPARE(lastLog(app, QStringLiteral("覆盖修改")), QString());
            return;
        }
        // The row as written or taken is now the one the grid holds: the next edit asks nothing.
        QVERIFY(!ds->isEditing());
        app.script().messages.clear();
        QVERIFY(m->setData(name, QStringLiteral("丙")));
        app.mainForm()->SaveBtn1Click();
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        QCOMPARE(storedName(app, key), QStringLiteral("丙"));
    }

    // Moving to another row posts the grid's edits, but never over another's
    // change: nothing is written, the grid shows the other's row and says so.
    void gridEditLeftBehindIsNotWrittenOverAnother_data() { addBackendRows(); }
    void gridEditLeftBehindIsNotWrittenOverAnother()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app);
        // A second row gives next() somewhere to move to; reopen makes the dataset see it.
        EditorRig::addRow(app, kTable, {QStringLiteral("名称"), QStringLiteral("数量")}, {QStringLiteral("丁"), QStringLiteral("2")});
        EditorDataSet* ds = e->ADOQuery1;
        ds->reopen();
        const qlonglong key = ds->value(QStringLiteral("编号")).toLongLong();
        QAbstractItemModel* m = e->DBGrid1->model();
        const QModelIndex name = m->index(0, ds->fieldIndex(QStringLiteral("名称")));
        OtherProgram other(app);
        other.rename(key, QStringLiteral("乙改"));
        QVERIFY(m->setData(name, QStringLiteral("甲改")));
        app.script().messages.clear();
        // Moving off the edited row posts it. No answer is queued, so this path only informs and
        // never asks.
        ds->next();
        QVERIFY(app.script().last());
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("编号为%1的数据在您读取之后已被张三修改").arg(key)),
                 qPrintable(app.script().last()->text));
        QCOMPARE(storedName(app, key), QStringLiteral("乙改"));
        // The grid now shows the stored row, not the typed text.
        QCOMPARE(name.data().toString(), QStringLiteral("乙改"));
        QVERIFY(!ds->isEditing());
    }

    void deleteOfARowChangedByAnother_data() { addAnswerRows(); }
    void deleteOfARowChangedByAnother()
    {
        QFETCH(int, backend);
        QFETCH(int, answer);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app);
        const qlonglong key = e->loadedKey();
        OtherProgram other(app);
        other.rename(key, QStringLiteral("乙改"));

        app.script().messages.clear();
        // The first answer confirms the ordinary delete prompt, so the conflict question is the
        // second message.
        app.script().answers.push_back(UiServices::Answer::Ok);   // 您确定要删除吗？
        app.script().answers.push_back(UiServices::Answer(answer));
        app.mainForm()->RecycleBtn1Click();
        QVERIFY(app.script().messages.size() >= 2);
        const QString question = app.script().messages.at(1).text;
        // Nothing was typed, so the operator's side shows the loaded value 甲.
        QVERIFY2(question.contains(QStringLiteral("名称：您的“甲”，张三的“乙改”")), qPrintable(question));

        // Counts through the main connection; a delete that went through leaves no rows.
        const int left = EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_销售")).toInt();
        if (UiServices::Answer(answer) == UiServices::Answer::Yes) {
            QCOMPARE(left, 0);
            QCOMPARE(lastLog(app, QStringLiteral("覆盖删除")),
                     QStringLiteral("admin|销售表格编号%1：admin覆盖了张三的修改").arg(key));
        } else {
            QCOMPARE(left, 1);
            QCOMPARE(storedName(app, key), QStringLiteral("乙改"));
            // Taking the other's shows it; cancelling leaves the grid as it was.
            QCOMPARE(e->ADOQuery1->value(QStringLiteral("名称")).toString(),
                     UiServices::Answer(answer) == UiServices::Answer::No ? QStringLiteral("乙改") : QStringLiteral("甲"));
        }
    }

    // A row deleted by another connection: the save says so and writes nothing.
    void saveOfARowDeletedByAnother_data() { addBackendRows(); }
    void saveOfARowDeletedByAnother()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* e = openSales(app);
        const qlonglong key = e->loadedKey();
        OtherProgram other(app);
        // The second connection deletes the only row after the editor loaded it.
        Query::exec(kOther, {QStringLiteral("delete from Bd_销售")});
        app.script().messages.clear();
        app.mainForm()->SaveBtn1Click();
        // Only the first line of the message is compared.
        QCOMPARE(app.script().last()->text.split('\n').value(0), QStringLiteral("编号为%1的数据已经不存在，没有修改!").arg(key));
        // The save did not put the row back.
        QCOMPARE(EditorRig::scalar(app, QStringLiteral("select count(*) from Bd_销售")).toInt(), 0);
    }

    // Another program writing to the SQLite file: the save waits, then says
    // so plainly, and nothing is written; once the file is free it goes through.
    void busySqliteFileIsReported()
    {
        OPEN_APP_FIXTURE(app, int(Backend::Sqlite));
        TTabulonFrm* e = openSales(app);
        const qlonglong key = e->loadedKey();
        OtherProgram other(app);
        // The second connection takes SQLite's write lock, so the editor's save finds the database
        // busy.
        Query::exec(kOther, {QStringLiteral("begin immediate")});
        e->FieldEdits.at(0)->setText(QStringLiteral("甲改"));
        app.script().messages.clear();
        app.mainForm()->SaveBtn1Click();
        QVERIFY(app.script().last());
        QCOMPARE(app.script().last()->text.split('\n').value(0),
                 QStringLiteral("数据库正被其他程序写入，等待后仍未完成，没有写入任何数据，请稍后再试!"));
        // Releasing the lock lets the next save through; the box still holds 甲改, so the retry
        // writes it.
        Query::exec(kOther, {QStringLiteral("rollback")});
        QCOMPARE(storedName(app, key), QStringLiteral("甲"));
        app.script().messages.clear();
        app.mainForm()->SaveBtn1Click();
        // The retry raises no message at all.
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        QCOMPARE(storedName(app, key), QStringLiteral("甲改"));
    }
};

// Generates main() and runs every slot and its data rows.
QTEST_MAIN(TestConcurrentEdit)
#include "test_concurrent_edit.moc"
