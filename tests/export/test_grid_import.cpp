// "导入" on the record editor: workbooks and CSV files into the editor's table,
// all rows or none, the first bad row and column named; columns matched by the
// titles' names where they name fields, else by position; the program's own
// exports read back.
#include "ExportRig.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "db/Query.h"
#include "db/RecordWrites.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/GridExport.h"
#include "mainwin/gridio/GridImport.h"
#include "mainwin/gridio/TableImport.h"
#include "mainwin/TMainForm.h"
#include "platform/spreadsheet/ExportWriters.h"
#include "platform/spreadsheet/SheetStream.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"
#include "db/journal/UndoJournal.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>

using namespace tabulon::spreadsheet;

namespace {

// Every failure message the import shows begins with this text. The tests match it with
// startsWith, because the row, column and value details are appended after it.
const QString kFailed = QStringLiteral("数据没有导入成功，请检查Excel电子表格的数据格式是否正确！");

// Drives the import the way a user does: the path is queued as the scripted file dialog's answer,
// then the BtnViewIcons tool button is clicked. An empty path is what cancelledDialogDoesNothing
// passes, and then no message and no row follow.
void clickImport(AppFixture& app, const QString& path)
{
    // Queued before the click so the scripted dialog has an answer ready when the click handler
    // asks for a file name.
    app.script().fileNames.push_back(path);
    app.mainForm()->toolButton(QStringLiteral("BtnViewIcons"))->click();
}

// Counts every row of Bd_销售记录 with no filter, so the seed rows are included. The tests expect four
// before any import, which is why a failed import must leave exactly 4.
int salesRows(AppFixture& app)
{
    Query q(app.dm().connectionName());
    q.setSql(QStringLiteral("select count(*) from Bd_销售记录"));
    q.open();
    // Column 0 of the single result row is the count(*).
    return q.value(0).toInt();
}

// Writes the text as UTF-8 with no byte-order mark. WriteOnly truncates an existing file, so a
// test can rewrite the same path, as long.csv is rewritten after its first run.
void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The columns of Bd_销售记录's visible fields in their order; 客户 as a number
// column so that a number lands in a VarChar field.
ExportTable salesSheet(const QList<QVariantList>& rows)
{
    // The ColumnKind of each column decides the cell type the xls and xlsx writers emit; CSV
    // output is text either way. The seven columns line up one to one with the seven fields in the
    // TableImport targets further down.
    ExportTable t;
    t.columns = {{QStringLiteral("客户"), ColumnKind::Integer}, {QStringLiteral("品名"), ColumnKind::Text},
                 {QStringLiteral("数量"), ColumnKind::Integer}, {QStringLiteral("单价"), ColumnKind::Float},
                 {QStringLiteral("日期"), ColumnKind::DateTime}, {QStringLiteral("已结算"), ColumnKind::Boolean},
                 {QStringLiteral("备注"), ColumnKind::Text}};
    t.rows = rowsFromList(rows);
    return t;
}

// Every row of Bd_销售记录 with every column, by 编号.
QList<QVariantList> allSalesRows(AppFixture& app)
{
    return rowsByKey(app.dm().connectionName(), QStringLiteral("Bd_销售记录"));
}

void addBackendAndFormatRows()
{
    // Rows carry ints because QFETCH reads them as int; each test casts back to Backend or
    // ExportFormat where they are used.
    QTest::addColumn<int>("backend");
    QTest::addColumn<int>("format");
    // 2 backends × 3 formats give 6 data rows, each named from the backend and the format's
    // extension, so a failure names the exact combination.
    for (const auto& [name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}})
        for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Csv})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), formatExtension(f))))
                << int(backend) << int(f);
}

} // namespace

// Each slot opens its own fixture through OPEN_APP_FIXTURE. The tests rely on Bd_销售记录 holding four
// rows before anything is imported.
class TestGridImport : public QObject {
    Q_OBJECT

private slots:
    // Pins the file dialog's title and filter text; the filter covers the same three extensions
    // that the format-driven tests import.
    void dialog()
    {
        QCOMPARE(GridImport::dialogTitle(), QStringLiteral("请选择一个数据格式完整并且在Sheet1的电子表格文件"));
        QCOMPARE(GridImport::dialogFilter(), QStringLiteral("电子表格 (*.xls *.xlsx *.csv)"));
    }

    // Leading zeros, numbers in text fields and dates survive; the grid shows
    // every row newest first; the message and the log row follow.
    void importsWorkbooksAndCsv_data() { addBackendAndFormatRows(); }
    // Exports two rows in the chosen format and imports them through the button. Four seed rows
    // plus two imported ones give the 6 checked below. 客户 is written from an Integer column (12,
    // 805) into a text field, and the 备注 texts "0805" and "007" keep leading zeros and serve as
    // lookup keys, so a lost zero makes the later selects find nothing.
    void importsWorkbooksAndCsv()
    {
        QFETCH(int, backend);
        QFETCH(int, format);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        // The extension is what the import uses to pick its reader, so each format row gets a path
        // with its own extension.
        const QString path = app.appDir() + QStringLiteral("/in.") + formatExtension(ExportFormat(format));
        const SheetError e = exportTable(
            salesSheet({{12, QStringLiteral("0号柴油"), 5, 3.5, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), true,
                         QStringLiteral("0805")},
                        {805, QStringLiteral("乙"), 7, 1.25, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), false,
                         QStringLiteral("007")}}),
            path, ExportFormat(format));
        // The writer's message is shown if the export itself fails, keeping a writer failure apart
        // from an import failure.
        QVERIFY2(e.ok(), qPrintable(e.message));

        clickImport(app, path);
        // Exactly one file dialog was opened, and it carried the import title.
        QCOMPARE(app.script().fileDialogTitles, QStringList{GridImport::dialogTitle()});
        // texts() lists every message shown; exactly one, the success text, may appear.
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("Excel电子表格数据已经导入成功")});
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示"));
        // 4 seed rows + 2 imported = 6.
        QCOMPARE(salesRows(app), 6);
        // A successful import writes exactly one log row under the 导入 operation.
        QCOMPARE(app.logRows(QStringLiteral("导入")), 1);
        // After the import the editor re-issues its query over ColumnList, newest 创建日期 first, and
        // the grid holds all 6 rows rather than only the imported ones.
        QCOMPARE(ed->ADOQuery1->statement(),
                 QStringLiteral("SELECT ") + ed->ColumnList + QStringLiteral(" FROM Bd_销售记录 ORDER BY 创建日期 DESC"));
        QCOMPARE(ed->ADOQuery1->recordCount(), 6);

        Query q(app.dm().connectionName());
        q.setSql(QStringLiteral("select 客户, 数量, 单价, 日期, 已结算 from Bd_销售记录 where 备注 = '0805'"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        // The integer cell 12 reads back from the text field as "12", with no decimal part.
        QCOMPARE(q.text(QStringLiteral("客户")), QStringLiteral("12"));
        QCOMPARE(q.value(QStringLiteral("数量")).toInt(), 5);
        QCOMPARE(q.value(QStringLiteral("单价")).toDouble(), 3.5);
        QCOMPARE(q.value(QStringLiteral("日期")).toDateTime(), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        // The boolean true is stored as 1.
        QCOMPARE(q.value(QStringLiteral("已结算")).toInt(), 1);
        // The second imported row is found by its 备注 "007", which also shows the leading zeros
        // were kept.
        q.setSql(QStringLiteral("select 客户, 日期 from Bd_销售记录 where 备注 = '007'"));
        q.open();
        QCOMPARE(q.text(QStringLiteral("客户")), QStringLiteral("805"));
        QCOMPARE(q.value(QStringLiteral("日期")).toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)));
    }

    // The journal keeps the rows an import added: undoing it takes exactly
    // them out, and undoing that puts them back with their 编号.
    void importUndoneExactly_data() { addBackendRows(); }
    // Takes full snapshots of the table with every column, including 编号. An equal snapshot after
    // the undo of the undo therefore proves the rows came back under their old keys, not as new
    // inserts.
    void importUndoneExactly()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        // Re-reads the table on every call, so each comparison sees the current state.
        const auto allRows = [&app] { return allSalesRows(app); };
        const QList<QVariantList> before = allRows();
        const QString path = app.appDir() + QStringLiteral("/in.csv");
        // The second row has a null date and the first an empty 备注, so empty cells go through the
        // undo path as well.
        QVERIFY(exportTable(salesSheet({{1, QStringLiteral("甲"), 5, 3.5, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), true, QString()},
                                        {2, QStringLiteral("乙"), 7, 1.25, QDateTime(), false, QStringLiteral("b")}}),
                            path, ExportFormat::Csv)
                    .ok());
        clickImport(app, path);
        const QList<QVariantList> imported = allRows();
        QCOMPARE(imported.size(), before.size() + 2);

        // The import is the latest operation, and the test expects recentSteps to put it at index
        // 0.
        const QList<UndoJournal::Step> steps = UndoJournal::recentSteps(app.dm().connectionName(), app.dm().dialect());
        QCOMPARE(steps.value(0).operation, QStringLiteral("导入"));
        QCOMPARE(steps.value(0).rows, 2);
        QCOMPARE(steps.value(0).operatorName, QStringLiteral("admin"));
        // The note keeps only the file name, without the application directory.
        QCOMPARE(steps.value(0).note, QStringLiteral("in.csv"));
        // undo returns the step it journals for itself; that step's id is what the undo of the
        // undo below uses.
        const UndoJournal::Step undo =
            UndoJournal::undo(app.dm().connectionName(), app.dm().dialect(), steps.value(0).id, QStringLiteral("admin"));
        QCOMPARE(allRows(), before);
        UndoJournal::undo(app.dm().connectionName(), app.dm().dialect(), undo.id, QStringLiteral("admin"));
        QCOMPARE(allRows(), imported);
    }

    // However many rows an import adds, the journal keeps them as one row (the
    // range of their 编号). Undoing the import takes out exactly those rows:
    // not a row another operator added afterwards, and nothing while one of
    // them has been deleted since.
    void importJournalsOneRange_data() { addBackendRows(); }
    // Imports 300 rows and checks that the journal holds a single Bd_8撤销内容 row for the step. It
    // then changes the table behind the import's back: one row is added by addSales and one
    // imported row is deleted by 李四. Undoing the import must refuse while the deleted row is gone
    // and succeed once that deletion is itself undone.
    void importJournalsOneRange()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        const QString c = app.dm().connectionName();
        const QList<QVariantList> before = allSalesRows(app);
        QList<QVariantList> sheet;
        // Each row i has 客户 i, 品名 "品名i", 数量 i and 已结算 true for even i. The 300 rows are distinct,
        // but they are compared only by count and key.
        for (int i = 0; i < 300; ++i)
            sheet.append({i, QStringLiteral("品名%1").arg(i), i, 0.5, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), i % 2 == 0,
                          QString()});
        const QString path = app.appDir() + QStringLiteral("/many.csv");
        QVERIFY(exportTable(salesSheet(sheet), path, ExportFormat::Csv).ok());
        clickImport(app, path);
        const QList<QVariantList> imported = allSalesRows(app);
        QCOMPARE(imported.size(), before.size() + 300);
        // recentSteps(...).value(0) is the import, because nothing has run after it yet.
        const UndoJournal::Step import = UndoJournal::recentSteps(c, app.dm().dialect()).value(0);
        QCOMPARE(import.operation, QStringLiteral("导入"));
        QCOMPARE(import.rows, 300);
        Query kept(c);
        kept.setSql(QStringLiteral("select count(*) from Bd_8撤销内容 where 步骤 = :S"));
        kept.setParam(QStringLiteral("S"), import.id);
        kept.open();
        // 300 rows but one kept row: the step is stored as a range, not row by row.
        QCOMPARE(kept.value(0).toInt(), 1);
        // allSalesRows is ordered by 编号, so the first imported row sits right after the old ones.
        // Offsets +5 and +7 from its key are taken to fall inside the imported range.
        const qlonglong firstKey = imported.at(before.size()).at(0).toLongLong();
        // A key inside the range is attributed to the importing operator.
        QCOMPARE(UndoJournal::lastWriter(c, app.dm().dialect(), QStringLiteral("Bd_销售记录"), firstKey + 7),
                 QStringLiteral("admin"));

        // Added after the import, so its key lies outside the import's range.
        ExportRig::addSales(app, 1);   // another operator's row, after the import
        // Deletes the sixth imported row as another operator, which the import's undo must then
        // detect.
        RecordWrites::deleteSet(c, app.dm().dialect(), QStringLiteral("Bd_销售记录"),
                                QStringLiteral("where  编号 = %1").arg(firstKey + 5), QStringLiteral("李四"));
        const QList<QVariantList> afterDelete = allSalesRows(app);
        // The undo has to throw a DbError. Reaching QFAIL means it went through with a row
        // missing.
        try {
            UndoJournal::undo(c, app.dm().dialect(), import.id, QStringLiteral("admin"));
            QFAIL("the import was undone with one of its rows gone");
        } catch (const DbError& e) {
            // The message counts the rows that are gone: one here.
            QVERIFY2(e.message().contains(QStringLiteral("有1条已被删除")), qPrintable(e.message()));
        }
        // The refused undo changed nothing, not even the rows still present.
        QCOMPARE(allSalesRows(app), afterDelete);

        // The deletion is now the latest step; undoing it restores the deleted row, after which
        // the import's range is complete again.
        UndoJournal::undo(c, app.dm().dialect(), UndoJournal::recentSteps(c, app.dm().dialect()).value(0).id,
                          QStringLiteral("李四"));
        UndoJournal::undo(c, app.dm().dialect(), import.id, QStringLiteral("admin"));
        const QList<QVariantList> after = allSalesRows(app);
        // Only the row addSales added survives the import's undo: before.size() + 1.
        QCOMPARE(after.size(), before.size() + 1);
        // The old rows are untouched and still come first in key order.
        QCOMPARE(after.mid(0, before.size()), before);
        // The survivor is the addSales row, whose second column reads 客户0.
        QCOMPARE(after.last().at(1).toString(), QStringLiteral("客户0"));
    }

    void fewerColumnsThanFieldsWritesNothing_data() { addBackendRows(); }
    // The file has six titles for seven fields. The message must name the first missing cell, at
    // title row 1, column 7, and the missing field 备注. It appears under the 警告 caption, and no
    // data row or log row is written.
    void fewerColumnsThanFieldsWritesNothing()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        const QString path = app.appDir() + QStringLiteral("/short.csv");
        writeText(path, QStringLiteral("客户,品名,数量,单价,日期,已结算\r\n甲,乙,1,2.5,2024-01-01,True\r\n"));
        clickImport(app, path);
        QCOMPARE(app.script().messages.size(), size_t(1));
        QCOMPARE(app.script().last()->caption, QStringLiteral("警告"));
        QVERIFY(app.script().last()->text.startsWith(kFailed));
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("第1行第7列")), qPrintable(app.script().last()->text));
        QVERIFY(app.script().last()->text.contains(QStringLiteral("备注")));
        QCOMPARE(salesRows(app), 4);
        QCOMPARE(app.logRows(QStringLiteral("导入")), 0);
    }

    // A value the field cannot take: its row and column are named and no row is written.
    void badValueNamesRowAndColumn_data() { addBackendRows(); }
    void badValueNamesRowAndColumn()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        const QString path = app.appDir() + QStringLiteral("/bad.csv");
        writeText(path, QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n"
                                       "甲,乙,1,2.5,2024-01-01,True,\r\n"
                                       "丙,丁,abc,2.5,2024-01-01,True,\r\n"));
        clickImport(app, path);
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->text.startsWith(kFailed));
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("第3行第3列（数量）")), qPrintable(app.script().last()->text));
        // The message also quotes the offending value.
        QVERIFY(app.script().last()->text.contains(QStringLiteral("abc")));
        QCOMPARE(salesRows(app), 4);
    }

    // A value the engine refuses (longer than the field) deep in a long sheet:
    // the row is named and none of the rows before it stays.
    void engineRefusalNamesTheRow_data() { addBackendRows(); }
    // 300 data lines; data line i is file line i + 2. Line i == 150 carries a 40-character 客户,
    // which converts but is longer than the field, so it fails at insert: 150 + 2 = 152. The 150
    // rows converted before it must not stay.
    void engineRefusalNamesTheRow()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        QString text = QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n");
        // Every other line has a distinct 客户 and 数量 equal to i.
        for (int i = 0; i < 300; ++i)
            text += (i == 150 ? QString(40, QChar(0x7532)) : QStringLiteral("客户%1").arg(i))
                    + QStringLiteral(",品名,%1,1.5,2024-01-01 08:00:00,False,备注\r\n").arg(i);
        const QString path = app.appDir() + QStringLiteral("/long.csv");
        writeText(path, text);
        clickImport(app, path);
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->text.startsWith(kFailed));
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("第152行")), qPrintable(app.script().last()->text));
        QCOMPARE(salesRows(app), 4);
        QCOMPARE(app.logRows(QStringLiteral("导入")), 0);

        // Without the bad row every row goes in.
        text.replace(QString(40, QChar(0x7532)), QStringLiteral("甲"));
        // Rewrites the same path; the truncating write leaves no remains of the first text.
        writeText(path, text);
        clickImport(app, path);
        QCOMPARE(app.script().last()->text, QStringLiteral("Excel电子表格数据已经导入成功"));
        // 4 seed rows + 300 imported = 304.
        QCOMPARE(salesRows(app), 304);
    }

    // The program's own export (with 编号 in front) imports again: the columns are
    // matched by their titles and 编号 is left to the database.
    void ownExportImportsAgain_data() { addBackendAndFormatRows(); }
    // Exports the editor's grid with the export code itself, so the file has the program's own
    // layout with 编号 in front. It then imports that file back. The 编号 column must be recognised by
    // its title and ignored, and every other field must round-trip.
    void ownExportImportsAgain()
    {
        QFETCH(int, backend);
        QFETCH(int, format);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        const QString path = app.appDir() + QStringLiteral("/own.") + formatExtension(ExportFormat(format));
        // writeGrid needs a type for each exported column. 编号 is added by hand, and the editor's
        // own fields come from FieldTypes, which are index-aligned with FieldNames.
        QHash<QString, FieldType> types{{QStringLiteral("编号"), FieldType::Int}};
        for (int k = 0; k < ed->FieldNames.size(); ++k)
            types.insert(ed->FieldNames.at(k), FieldTypes::match(ed->FieldTypes.at(k)));
        const SheetError e = GridExport::writeGrid(app.dm().connectionName(), ed->DBGrid1, ed->ADOQuery1->statement(),
                                                   types, path, ExportFormat(format));
        QVERIFY2(e.ok(), qPrintable(e.message));
        // The first title of the written file must be 编号, or the test would not exercise the
        // by-name matching.
        QCOMPARE(ExportRig::readBack(path, ExportFormat(format)).first().first(), QStringLiteral("编号"));

        clickImport(app, path);
        QCOMPARE(app.script().texts(), QStringList{QStringLiteral("Excel电子表格数据已经导入成功")});
        // 4 seed rows + 4 re-imported = 8.
        QCOMPARE(salesRows(app), 8);
        // Every imported row equals the row it was exported from.
        Query q(app.dm().connectionName());
        // Only the editor's fields are selected, not 编号, because the imported rows get new keys.
        q.setSql(QStringLiteral("select ") + ed->FieldNames.join(',') + QStringLiteral(" from Bd_销售记录 order by 编号"));
        q.open();
        QList<QStringList> rows;
        for (; !q.eof(); q.next()) {
            QStringList r;
            for (const QString& f : ed->FieldNames)
                r << q.text(f);
            rows << r;
        }
        QCOMPARE(rows.size(), 8);
        // Ordered by 编号, the four seed rows come first and the re-imported ones after.
        QList<QStringList> imported = rows.mid(4);
        QList<QStringList> original = rows.mid(0, 4);
        // Both halves are sorted before comparing, so the test does not depend on the order rows
        // were written in, only on their contents.
        std::sort(imported.begin(), imported.end());
        std::sort(original.begin(), original.end());
        QCOMPARE(imported, original);
    }

    // Titles that name fields: any order, the system's columns left out, names
    // not of the table refused; titles that name no field: columns by position.
    void titlesMatchByName_data()
    {
        // An empty says means the row must import; otherwise it is text the failure message must
        // contain.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says"); // empty: imported
        // Titles in a shuffled order, including 编号 (given as 99) and both date columns the system
        // fills itself. Those three are dropped and the rest are matched by name.
        QTest::newRow("reordered, with system columns")
            << QStringLiteral("备注,编号,已结算,客户,品名,数量,单价,日期,创建日期,修改日期\r\n"
                              "新备注,99,True,新客户,新品名,7,2.5,2024-01-02 03:04:05,2020-01-01,2020-01-01\r\n")
            << QString();
        // None of A to G names a field, so the seven cells go to the seven fields in order.
        QTest::newRow("positional titles")
            << QStringLiteral("A,B,C,D,E,F,G\r\n新客户,新品名,7,2.5,2024-01-02 03:04:05,True,新备注\r\n") << QString();
        // An eighth title that names no field of the table, while the others do, is refused at
        // title row 1, column 8.
        QTest::newRow("unknown name")
            << QStringLiteral("客户,品名,数量,单价,日期,已结算,备注,颜色\r\n甲,乙,1,2.5,2024-01-01,True,x,红\r\n")
            << QStringLiteral("第1行第8列：“颜色”不是这个表格的字段");
        // 客户 appears twice; the second occurrence, column 8, is reported.
        QTest::newRow("field twice")
            << QStringLiteral("客户,品名,数量,单价,日期,已结算,备注,客户\r\n甲,乙,1,2.5,2024-01-01,True,x,丙\r\n")
            << QStringLiteral("第1行第8列：字段“客户”");
        QTest::newRow("value under no title")
            << QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n甲,乙,1,2.5,2024-01-01,True,x,丙\r\n")
            << QStringLiteral("第2行第8列");
    }
    void titlesMatchByName()
    {
        QFETCH(QString, text);
        QFETCH(QString, says);
        // SQLite only: title matching does not depend on the backend.
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        const QString path = app.appDir() + QStringLiteral("/titles.csv");
        writeText(path, text);
        clickImport(app, path);
        // A failure must show the standard prefix and the expected detail and leave the four seed
        // rows alone.
        if (!says.isEmpty()) {
            QVERIFY(app.script().last()->text.startsWith(kFailed));
            QVERIFY2(app.script().last()->text.contains(says), qPrintable(app.script().last()->text));
            QCOMPARE(salesRows(app), 4);
            return;
        }
        QCOMPARE(app.script().last()->text, QStringLiteral("Excel电子表格数据已经导入成功"));
        Query q(app.dm().connectionName());
        q.setSql(QStringLiteral("select 编号, 客户, 品名, 数量, 单价, 日期, 已结算 from Bd_销售记录 where 备注 = '新备注'"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        // The 编号 of 99 in the file is ignored; the database assigns the key.
        QVERIFY(q.value(QStringLiteral("编号")).toInt() != 99);
        QCOMPARE(q.text(QStringLiteral("客户")), QStringLiteral("新客户"));
        QCOMPARE(q.text(QStringLiteral("品名")), QStringLiteral("新品名"));
        QCOMPARE(q.value(QStringLiteral("数量")).toInt(), 7);
        QCOMPARE(q.value(QStringLiteral("单价")).toDouble(), 2.5);
        QCOMPARE(q.value(QStringLiteral("日期")).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(q.value(QStringLiteral("已结算")).toInt(), 1);
    }

    // Rows are read, converted and inserted in batches: a bad value in the last
    // line of a long file still leaves nothing behind, and a cancel rolls back.
    void lastLineAndCancelWriteNothing_data() { addBackendRows(); }
    void lastLineAndCancelWriteNothing()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        QVERIFY(ExportRig::openEditor(app));
        QString text = QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n");
        // 数量 on every line but the last is the line's index.
        for (int i = 0; i < 3000; ++i)
            text += QStringLiteral("客户%1,品名,%2,1.5,2024-01-01 08:00:00,False,备注\r\n").arg(i).arg(i == 2999 ? QStringLiteral("x") : QString::number(i));
        const QString path = app.appDir() + QStringLiteral("/long.csv");
        writeText(path, text);
        clickImport(app, path);
        QVERIFY(app.script().last()->text.startsWith(kFailed));
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("第3001行第3列（数量）")), qPrintable(app.script().last()->text));
        QCOMPARE(salesRows(app), 4);

        // Only the bad line has ",x,1.5"; the others have a number there.
        text.replace(QStringLiteral(",x,1.5"), QStringLiteral(",1,1.5"));
        writeText(path, text);
        // The target names the connection, the dialect, the table and the seven fields with their
        // types, so importFile runs without the editor or the file dialog.
        TableImport::Target target{app.dm().connectionName(), &app.dm().dialect(), QStringLiteral("Bd_销售记录"),
                                   {{QStringLiteral("客户"), FieldType::VarChar}, {QStringLiteral("品名"), FieldType::VarChar},
                                    {QStringLiteral("数量"), FieldType::Int}, {QStringLiteral("单价"), FieldType::Float},
                                    {QStringLiteral("日期"), FieldType::DateTime}, {QStringLiteral("已结算"), FieldType::Boolean},
                                    {QStringLiteral("备注"), FieldType::VarChar}}};
        // calls counts every callback in any stage; lastDone keeps the last Inserting progress, to
        // check it never goes backwards.
        int calls = 0;
        int lastDone = -1;
        // The callback's return value decides whether to go on. ++calls < 4 answers true three
        // times and false on the fourth call, which cancels.
        const TableImport::Outcome o = TableImport::importFile(target, path, {}, [&](TableImport::Stage stage, int done, int total) {
            if (stage == TableImport::Stage::Inserting) {
                // QCOMPARE and QVERIFY return from the function they are written in when they
                // fail. The callback must return bool, so the checks run inside a void lambda. For
                // this 3000-row file the test expects the Inserting stage to report a total of
                // 1000.
                [&] { QCOMPARE(total, 1000); QVERIFY(done >= lastDone); }();
                lastDone = done;
            }
            return ++calls < 4;
        });
        QCOMPARE(o.status, TableImport::Outcome::Cancelled);
        // The cancel came after some inserting progress but before the end, so a transaction was
        // open and had to be rolled back.
        QVERIFY(lastDone > 0 && lastDone < 1000);
        QCOMPARE(salesRows(app), 4);
        // Without a callback the import runs to the end: 3000 rows, so 4 + 3000 = 3004.
        QCOMPARE(TableImport::importFile(target, path).rows, 3000);
        QCOMPARE(salesRows(app), 3004);
    }

    // On SQLite the import binds its values through SQLite's own calls: every
    // field type gets the storage class and value that the driver's binding of
    // the same converted cells gives (the imported row is compared, field by
    // field, with the same cells inserted through the driver).
    void storesWhatTheDriverStores_data()
    {
        // Each row gives one format and seven cells, in the order 客户, 品名, 数量, 单价, 日期, 已结算, 备注.
        QTest::addColumn<int>("format");
        QTest::addColumn<QVariantList>("cells");
        const int csv = int(ExportFormat::Csv);
        // 20 + 9 + 21 = 50 characters of mixed widths.
        const QString widest = QString(20, QChar(0x4E2D)) + QStringLiteral("Latin 文字 ") + QString(21, QChar('x')); // 备注's width
        // CSV rows give every cell as text. Each row probes forms such as leading zeros, signs,
        // exponents, Int bounds, date spellings, boolean spellings, spaces, quotes and a newline,
        // and empty cells.
        QTest::newRow("csv plain") << csv << QVariantList{"客户甲", "0号柴油", "12", "3.5", "2024-03-05 14:30:00", "True", "备注"};
        QTest::newRow("csv empty cells") << csv << QVariantList{"", "", "", "", "", "", "x"};
        QTest::newRow("csv number-like texts, other forms")
            << csv << QVariantList{"007", "1.50", "-2147483648", "1e-5", "2024/3/5", "false", "  空格  "};
        QTest::newRow("csv bounds") << csv << QVariantList{"0", "-0", "+2147483647", "-0", "9999-12-31 23:59:59", "1", "1e3"};
        QTest::newRow("csv general forms")
            << csv << QVariantList{"1.0", "TRUE", " 12 ", "123456789012345678901234567890", "20240305", "0", "2024-03-05"};
        QTest::newRow("csv times and tiny numbers")
            << csv << QVariantList{"a", "b", "0", "4.9e-324", "14:30", "False", "2024-3-5 9:5"};
        QTest::newRow("csv other date forms")
            << csv << QVariantList{"a", "b", "1", "0.1", "2024-03-05T14:30:00", "true", "1.7976931348623157e308"};
        QTest::newRow("csv Chinese texts, the widest")
            << csv << QVariantList{QStringLiteral("中文，标点“引号”\"双\"\n换行"), "汉字", "1", "2.5", "1000-01-01", "True", widest};
        // The workbook rows carry typed cells instead, with null QVariants as empty cells in 品名
        // and 备注.
        for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Xlsx})
            QTest::newRow(qPrintable(formatExtension(f) + QStringLiteral(" typed cells, empty ones")))
                << int(f)
                << QVariantList{12, QVariant(), 5, 3.25, QDateTime(QDate(2100, 3, 1), QTime(7, 8, 9)), true, QVariant()};
    }
    // Inserts the same cells twice: once through TableImport, and once by reading them with the
    // sheet reader, converting each with the dialect and binding through Qt's SQLite driver. It
    // then compares, field by field, SQLite's storage class and value between the two rows.
    void storesWhatTheDriverStores()
    {
        QFETCH(int, format);
        QFETCH(QVariantList, cells);
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        const QString connection = app.dm().connectionName();
        const QString path = app.appDir() + QStringLiteral("/cells.") + formatExtension(ExportFormat(format));
        // Every CSV cell is quoted, with inner quotes doubled, so commas, quotes and the embedded
        // newline stay inside one cell.
        if (ExportFormat(format) == ExportFormat::Csv) {
            QStringList quoted;
            for (const QVariant& c : cells)
                quoted << '"' + c.toString().replace('"', QStringLiteral("\"\"")) + '"';
            writeText(path, QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n") + quoted.join(',') + QStringLiteral("\r\n"));
        } else {
            // Workbook cells go through the export writers, so they keep their cell types.
            const SheetError e = exportTable(salesSheet({cells}), path, ExportFormat(format));
            QVERIFY2(e.ok(), qPrintable(e.message));
        }
        const TableImport::Target target{connection, &app.dm().dialect(), QStringLiteral("Bd_销售记录"),
                                         {{QStringLiteral("客户"), FieldType::VarChar}, {QStringLiteral("品名"), FieldType::VarChar},
                                          {QStringLiteral("数量"), FieldType::Int}, {QStringLiteral("单价"), FieldType::Float},
                                          {QStringLiteral("日期"), FieldType::DateTime}, {QStringLiteral("已结算"), FieldType::Boolean},
                                          {QStringLiteral("备注"), FieldType::VarChar}}};
        // This first insert is the imported row; the driver row gets the next key.
        const TableImport::Outcome o = TableImport::importFile(target, path);
        QVERIFY2(o.ok(), qPrintable(o.detail));
        QCOMPARE(o.rows, 1);

        // The same cells, as the reader gives them, converted and inserted through the driver.
        SheetError e;
        const auto sheet = openSheetStream(path, e);
        QVERIFY2(sheet, qPrintable(e.message));
        SheetRow row;
        // The first next reads the title row and the second the data row.
        QVERIFY(sheet->next(row) && sheet->next(row));
        QSqlDatabase db = QSqlDatabase::database(connection);
        QSqlQuery insert(db);
        QVERIFY(insert.prepare(QStringLiteral("insert into Bd_销售记录 (客户,品名,数量,单价,日期,已结算,备注) values (?,?,?,?,?,?,?)")));
        for (int f = 0; f < target.fields.size(); ++f) {
            // value(f) gives an empty QVariant if the row has fewer cells than fields. The
            // conversion is the same dialect call for the field's type that the import is compared
            // against.
            const InputValue v = app.dm().dialect().convertInput(target.fields.at(f).type, row.cells.value(f));
            QVERIFY2(v.ok, qPrintable(v.error));
            insert.bindValue(f, v.value);
        }
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

        QSqlQuery ids(db);
        // Newest key first: the first result is the driver's row and the second the imported one.
        QVERIFY(ids.exec(QStringLiteral("select 编号 from Bd_销售记录 order by 编号 desc limit 2")));
        QVERIFY(ids.next());
        const qlonglong viaDriver = ids.value(0).toLongLong();
        QVERIFY(ids.next());
        const qlonglong imported = ids.value(0).toLongLong();
        for (const TableImport::Field& f : target.fields) {
            QSqlQuery q(db);
            // typeof gives the storage class, and "is" compares values with NULL equal to NULL.
            // quote(), cut to 60 characters, only serves to show both values in the failure text.
            QVERIFY(q.exec(QStringLiteral("select typeof(a.%1), typeof(b.%1), a.%1 is b.%1, substr(quote(a.%1), 1, 60), "
                                          "substr(quote(b.%1), 1, 60) from Bd_销售记录 a, Bd_销售记录 b "
                                          "where a.编号 = %2 and b.编号 = %3")
                               .arg(f.name)
                               .arg(imported)
                               .arg(viaDriver)));
            QVERIFY(q.next());
            const QString what = f.name + QStringLiteral(": imported ") + q.value(3).toString() + QStringLiteral(", driver ")
                                 + q.value(4).toString();
            QVERIFY2(q.value(0).toString() == q.value(1).toString(), qPrintable(what));
            QVERIFY2(q.value(2).toInt() == 1, qPrintable(what));
        }
    }

    // The database's disk fills up during the import (SQLite's page limit
    // stands in for it): the message blames the disk, not the workbook, and
    // nothing is written.
    void fullDiskIsNotBlamedOnTheFile()
    {
        // SQLite's max_page_count is set to four pages beyond the current size. 2000 rows each
        // with a 40-character 备注 then run out of pages partway through the insert, which is the
        // full-disk path this test takes.
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        QString text = QStringLiteral("客户,品名,数量,单价,日期,已结算,备注\r\n");
        for (int i = 0; i < 2000; ++i)
            text += QStringLiteral("客户%1,品名,%1,1.5,2024-01-01 08:00:00,False,%2\r\n").arg(i).arg(QString(40, QChar(0x5907)));
        const QString path = app.appDir() + QStringLiteral("/big.csv");
        writeText(path, text);
        Query pages(app.dm().connectionName());
        pages.setSql(QStringLiteral("pragma page_count"));
        pages.open();
        // The limit is set after counting the pages, so it lets only a little growth through.
        Query::exec(app.dm().connectionName(), {QStringLiteral("pragma max_page_count = %1").arg(pages.value(0).toInt() + 4)});
        clickImport(app, path);
        QCOMPARE(app.script().messages.size(), size_t(1));
        // The text after the blank line is not checked; the opening sentence must speak of the
        // disk and not of the workbook's format.
        QVERIFY2(app.script().last()->text.startsWith(
                     QStringLiteral("数据没有导入成功，数据库所在的磁盘已满，请腾出空间后再导入！\n\n")),
                 qPrintable(app.script().last()->text));
        QCOMPARE(salesRows(app), 4);
        // A failed import writes no log row.
        QCOMPARE(app.logRows(QStringLiteral("导入")), 0);
    }

    // The workbook's only sheet is named 数据. The import reads Sheet1 only, so it must fail, name
    // Sheet1 and leave the table alone.
    void workbookWithoutSheet1Fails()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        ExportTable t = salesSheet({{1, QStringLiteral("a"), 1, 1.0, QVariant(), false, QString()}});
        t.sheetName = QStringLiteral("数据");
        const QString path = app.appDir() + QStringLiteral("/other.xlsx");
        QVERIFY(writeXlsx(t, path).ok());
        clickImport(app, path);
        QVERIFY(app.script().last()->text.startsWith(kFailed));
        QVERIFY(app.script().last()->text.contains(QStringLiteral("Sheet1")));
        QCOMPARE(salesRows(app), 4);
    }

    // An empty file name means the dialog was cancelled: no message at all and no row written.
    void cancelledDialogDoesNothing()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        clickImport(app, QString());
        QVERIFY(app.script().messages.empty());
        QCOMPARE(salesRows(app), 4);
    }
};

// QTEST_MAIN creates the application object and runs every private slot. The .moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestGridImport)
#include "test_grid_import.moc"
