// "导出" on the record editor: the save dialog, the output name, the overwrite
// question, the delivered workbook, every format read back, every row written.
#include "ExportRig.h"

#include "app/TDM.h"
#include "db/DataSetModel.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/GridExport.h"
#include "mainwin/TMainForm.h"
#include "platform/IniFile.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tabulon::spreadsheet;
using GridExport::Entry;

namespace {

// The filter text of the dialog entry for a format, which the scripted dialog then reports as the
// user's choice. It is empty if no entry has that format.
QString filterOf(ExportFormat f)
{
    for (const Entry& e : GridExport::entries())
        if (e.format == f)
            return e.filter();
    return {};
}

void clickExport(AppFixture& app)
{
    app.mainForm()->toolButton(QStringLiteral("ExportBtn1"))->click();
}

} // namespace

class TestGridExport : public QObject {
    Q_OBJECT

private slots:
    void dialogEntries()
    {
        QCOMPARE(GridExport::dialogTitle(), QStringLiteral("请输入保存的电子表格文件名称"));
        QCOMPARE(GridExport::dialogFilter(),
                 QStringLiteral("电子表格 (*.xls);;文本格式 (*.csv);;网页格式 (*.htm);;文本格式 (*.rtf);;"
                                "记事本格式 (*.txt);;电子表格 2007 (*.xlsx)"));
        // The two "文本格式" entries are told apart by their pattern.
        QCOMPARE(GridExport::entryForFilter(QStringLiteral("文本格式 (*.rtf)")).format, ExportFormat::Rtf);
        // An empty filter, such as one from a dialog that reported none, falls back to the .xls
        // entry.
        QCOMPARE(GridExport::entryForFilter(QString()).format, ExportFormat::Xls);
    }

    void outputName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("output");
        // The chosen name is kept when its extension already names the entry's format, with case
        // ignored and .html accepted for .htm. Otherwise the entry's extension is appended, so
        // name.xls with the CSV entry becomes name.xls.csv. "abccsv" has no dot before csv but is
        // still kept as it stands.
        QTest::newRow("txt as txt") << "/d/abc.txt" << int(ExportFormat::Txt) << "/d/abc.txt";
        QTest::newRow("case ignored") << "/d/ABC.TXT" << int(ExportFormat::Txt) << "/d/ABC.TXT";
        QTest::newRow("csv entry, xls name") << "/d/name.xls" << int(ExportFormat::Csv) << "/d/name.xls.csv";
        QTest::newRow("ending without dot") << "/d/abccsv" << int(ExportFormat::Csv) << "/d/abccsv";
        QTest::newRow("xlsx") << "/d/a.xlsx" << int(ExportFormat::Xlsx) << "/d/a.xlsx";
        QTest::newRow("xls name, xlsx entry") << "/d/a.xls" << int(ExportFormat::Xlsx) << "/d/a.xls.xlsx";
        QTest::newRow("html for htm") << "/d/a.html" << int(ExportFormat::Htm) << "/d/a.html";
    }
    void outputName()
    {
        QFETCH(QString, chosen);
        QFETCH(int, format);
        QFETCH(QString, output);
        QCOMPARE(GridExport::outputName(chosen, ExportFormat(format)), output);
    }

    // Every format from the editor's grid, read back by a reader of its own:
    // the grid's titles and cells, the status flash and the log row.
    void everyFormatReadsBack_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<int>("format");
        // One row per backend and dialog entry, named, for example, "sqlite xls".
        for (const auto& [name, backend] : {std::pair{"sqlite", Backend::Sqlite}, std::pair{"postgresql", Backend::Postgres}})
            for (const Entry& e : GridExport::entries())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), formatExtension(e.format))))
                    << int(backend) << int(e.format);
    }
    void everyFormatReadsBack()
    {
        QFETCH(int, backend);
        QFETCH(int, format);
        OPEN_APP_FIXTURE(app, backend);
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        // The four rows are the delivered ones in 销售记录. The title row has no column for 创建日期,
        // which addSales fills but the grid hides.
        QCOMPARE(ed->ADOQuery1->recordCount(), 4);
        const QList<QStringList> shown = ExportRig::gridTexts(ed);
        QCOMPARE(shown.first(), (QStringList{QStringLiteral("编号"), QStringLiteral("客户"), QStringLiteral("品名"),
                                             QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("日期"),
                                             QStringLiteral("已结算"), QStringLiteral("备注")}));
        const auto shanghai = std::find_if(shown.cbegin(), shown.cend(),
                                           [](const QStringList& r) { return r.value(1) == QStringLiteral("上海化工厂"); });
        QVERIFY(shanghai != shown.cend());
        QCOMPARE(shanghai->mid(2, 3), (QStringList{QStringLiteral("95号汽油"), QStringLiteral("8"), QStringLiteral("8.76")}));
        // Only the time part of the date is checked, as " 00:00:00" in the last nine characters.
        QCOMPARE(shanghai->mid(5, 1).first().right(9), QStringLiteral(" 00:00:00"));
        QCOMPARE(shanghai->mid(6), (QStringList{QStringLiteral("False"), QString()}));

        const QString path = app.appDir() + QStringLiteral("/销售.") + formatExtension(ExportFormat(format));
        // The scripted dialog hands out the queued name and filter as the user's answers, and
        // records each title, filter and start it was opened with.
        app.script().fileNames.push_back(path);
        app.script().selectedFilters.push_back(filterOf(ExportFormat(format)));
        clickExport(app);

        QCOMPARE(app.script().fileDialogTitles, QStringList{GridExport::dialogTitle()});
        QCOMPARE(app.script().fileDialogFilters, QStringList{GridExport::dialogFilter()});
        QVERIFY2(app.script().messages.empty(), qPrintable(app.script().texts().join('\n')));
        // The file must read back to exactly the grid's title row and cell rows.
        QCOMPARE(ExportRig::readBack(path, ExportFormat(format)), shown);
        QCOMPARE(ed->Edit2->text(), QStringLiteral("已导出到") + path + QStringLiteral("中！"));
        QCOMPARE(app.logRows(QStringLiteral("导出")), 1);
    }

    // The export and import choosers open in the folder last used for them,
    // also in the next run of the program; the home folder before that and
    // when the folder is gone.
    void choosersStartInTheLastFolder_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("export") << QStringLiteral("ExportBtn1");
        QTest::newRow("import") << QStringLiteral("BtnViewIcons");
    }
    void choosersStartInTheLastFolder()
    {
        QFETCH(QString, button);
        // The export button uses a save dialog, and BtnViewIcons uses the import's open dialog.
        const bool exporting = button == QLatin1String("ExportBtn1");
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        const QString folder = app.appDir() + QStringLiteral("/文件夹 甲");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/销售.csv");
        if (!exporting) {
            // The import needs a real file to open, so a CSV with just a title line is written.
            QFile csv(file);
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write("客户,品名,数量,单价,日期,已结算,备注\n");
        }
        // Where a chooser opens: the folder of its initial path when saving.
        auto startFolder = [&]() {
            const QString start = app.script().fileDialogStarts.last();
            // A save dialog starts from a full path, whose folder is what counts; an open dialog
            // starts from the folder itself.
            return exporting ? QFileInfo(start).absolutePath() : start;
        };
        // Each round opens an editor, queues one answer, clicks the button and closes the editor.
        // An empty path stands for Cancel in the dialog.
        auto choose = [&](const QString& path) {
            QVERIFY(ExportRig::openEditor(app));
            app.script().fileNames.push_back(path);
            if (exporting)
                app.script().selectedFilters.push_back(filterOf(ExportFormat::Csv));
            app.mainForm()->toolButton(button)->click();
            ExportRig::closeEditor(app);
        };

        choose(file);
        // On the first use nothing is stored yet, so the chooser starts at home. The folder chosen
        // is then written to Option.ini under 文件夹, with the key 导出 or 导入.
        QCOMPARE(startFolder(), QDir::homePath());
        QCOMPARE(IniFile(app.dm().appFile(QStringLiteral("\\Option.ini")))
                     .readString(QStringLiteral("文件夹"), exporting ? QStringLiteral("导出") : QStringLiteral("导入")),
                 folder);
        choose(QString());   // cancelled: the folder stays
        QCOMPARE(startFolder(), folder);
        // Reopening the main form reads the folder back from the ini file, not from memory.
        app.reopenMainForm();   // the next run of the program
        choose(QString());
        QCOMPARE(startFolder(), folder);
        QVERIFY(QDir(folder).removeRecursively());
        // When the stored folder no longer exists, the chooser starts at home again.
        choose(QString());
        QCOMPARE(startFolder(), QDir::homePath());
    }

    // The file holds every row of the grid's statement, not the rows the grid
    // has fetched for the screen, in the statement's order.
    void everyRowIsWritten_data() { addBackendRows(); }
    void everyRowIsWritten()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        ExportRig::addSales(app, 1200);
        // The row limit is raised above the 1204 rows, so all of them belong to the grid's
        // statement.
        app.mainForm()->session().RecentRowCount = QStringLiteral("5000");
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        QCOMPARE(ed->ADOQuery1->recordCount(), 1204);
        // The pages fetched so far hold fewer than 1204 rows, so an export limited to fetched rows
        // would fall short.
        QVERIFY(ed->ADOQuery1->model()->pagesRead() * DataSetModel::PageSize < 1204);

        const QString path = app.appDir() + QStringLiteral("/all.csv");
        app.script().fileNames.push_back(path);
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Csv));
        clickExport(app);
        const QList<QStringList> rows = ExportRig::readBack(path, ExportFormat::Csv);
        // 1205 rows: the title row, 1200 added rows and the four delivered rows.
        QCOMPARE(rows.size(), 1205);
        // Newest first: the last added row leads, the delivered rows come last.
        QCOMPARE(rows.at(1).at(1), QStringLiteral("客户1199"));
        // Row 1 is i = 1199, so 单价 is 1199 * 0.25 = 299.75 and 备注 is "01199". Row 1200 is i = 0,
        // the oldest added row.
        QCOMPARE(rows.at(1).at(4), QStringLiteral("299.75"));
        QCOMPARE(rows.at(1).at(7), QStringLiteral("01199"));
        QCOMPARE(rows.at(1200).at(1), QStringLiteral("客户0"));
    }

    // A long export shows its progress; Cancel there leaves no file and no log row.
    void longExportShowsProgressAndCancels()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        ExportRig::addSales(app, 2600);
        app.mainForm()->session().RecentRowCount = QStringLiteral("5000");
        QVERIFY(ExportRig::openEditor(app));
        QString label;
        QTimer watcher;
        // A zero-interval timer fires each time the event loop runs, which happens while the
        // progress dialog is up. It records the label and cancels the first visible dialog.
        connect(&watcher, &QTimer::timeout, this, [&] {
            for (QProgressDialog* p : app.mainForm()->findChildren<QProgressDialog*>())
                if (p->isVisible() && !p->wasCanceled()) {
                    label = p->labelText();
                    p->cancel();
                }
        });
        watcher.start(0);
        const QString path = app.appDir() + QStringLiteral("/long.csv");
        app.script().fileNames.push_back(path);
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Csv));
        clickExport(app);
        watcher.stop();
        // The label names the path with native separators.
        QCOMPARE(label, QStringLiteral("正在导出到%1…").arg(QDir::toNativeSeparators(path)));
        QVERIFY(!QFile::exists(path));
        QVERIFY(app.script().messages.empty());
        QCOMPARE(app.logRows(QStringLiteral("导出")), 0);
    }

    void textEntryWithTxtNameWritesOneFile()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        ExportRig::installTemplate(app);
        QVERIFY(ExportRig::openEditor(app));
        const QString dir = app.appDir() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(dir));
        app.script().fileNames.push_back(dir + QStringLiteral("/abc.txt"));
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Txt));
        clickExport(app);
        // The installed workbook is not copied for the text entry; only abc.txt is written.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("abc.txt")});
        const QByteArray text = ExportRig::fileBytes(dir + QStringLiteral("/abc.txt"));
        QVERIFY(text.startsWith(QStringLiteral("编号\t客户\t品名").toUtf8()));
    }

    // A typed extension that names an export format chooses that format: the .xls
    // entry with "name.xlsx" writes one .xlsx workbook under that name.
    void typedExtensionChoosesTheFormat_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("written");
        QTest::newRow("xls entry, .xlsx") << int(ExportFormat::Xls) << "name.xlsx" << int(ExportFormat::Xlsx);
        QTest::newRow("csv entry, .XLS") << int(ExportFormat::Csv) << "name.XLS" << int(ExportFormat::Xls);
        QTest::newRow("txt entry, .csv") << int(ExportFormat::Txt) << "name.csv" << int(ExportFormat::Csv);
        QTest::newRow("xlsx entry, .html") << int(ExportFormat::Xlsx) << "name.html" << int(ExportFormat::Htm);
    }
    void typedExtensionChoosesTheFormat()
    {
        QFETCH(int, entry);
        QFETCH(QString, name);
        QFETCH(int, written);
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        ExportRig::installTemplate(app);
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        const QString dir = app.appDir() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(dir));
        app.script().fileNames.push_back(dir + '/' + name);
        app.script().selectedFilters.push_back(filterOf(ExportFormat(entry)));
        clickExport(app);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{name});
        // The file is read back as the format its extension names, and it still matches the grid.
        // formatForName makes the same choice from the name and entry alone.
        QCOMPARE(ExportRig::readBack(dir + '/' + name, ExportFormat(written)), ExportRig::gridTexts(ed));
        QCOMPARE(GridExport::formatForName(name, ExportFormat(entry)), ExportFormat(written));
    }

    // The CSV entry with a name whose extension names no export format: the
    // delivered workbook under that name and the CSV under the name + ".csv".
    void csvEntryWithOtherNameWritesTwoFiles()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        ExportRig::installTemplate(app);
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        const QString dir = app.appDir() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(dir));
        app.script().fileNames.push_back(dir + QStringLiteral("/name.dat"));
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Csv));
        clickExport(app);
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("name.dat"), QStringLiteral("name.dat.csv")}));
        // name.dat is a byte-for-byte copy of the installed workbook. The status line names it,
        // not the .csv file.
        QCOMPARE(ExportRig::fileBytes(dir + QStringLiteral("/name.dat")),
                 ExportRig::fileBytes(app.appDir() + QStringLiteral("/files/工作表.xls")));
        QCOMPARE(ExportRig::readBack(dir + QStringLiteral("/name.dat.csv"), ExportFormat::Csv), ExportRig::gridTexts(ed));
        QCOMPARE(ed->Edit2->text(), QStringLiteral("已导出到") + dir + QStringLiteral("/name.dat中！"));
    }

    void cancelOnOverwriteLeavesTheFile()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        ExportRig::installTemplate(app);
        QVERIFY(ExportRig::openEditor(app));
        const QString path = app.appDir() + QStringLiteral("/keep.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();
        app.script().fileNames.push_back(path);
        // No filter is queued here; the file is written as .xls, as readXls shows below. The
        // existing file draws one OK/Cancel question.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        clickExport(app);
        QCOMPARE(app.script().messages.size(), size_t(1));
        QCOMPARE(app.script().last()->text, QStringLiteral("文件已经存在是不是要替换这个文件？"));
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        QCOMPARE(app.script().last()->buttons, UiServices::Buttons::OkCancel);
        QCOMPARE(ExportRig::fileBytes(path), QByteArray("mine"));
        QCOMPARE(app.logRows(QStringLiteral("导出")), 0);

        // OK replaces it.
        app.script().fileNames.push_back(path);
        app.script().answers.push_back(UiServices::Answer::Ok);
        clickExport(app);
        SheetData data;
        QVERIFY(readXls(path, data).ok());
        QCOMPARE(data.rows.size(), 4);
        QCOMPARE(app.logRows(QStringLiteral("导出")), 1);
    }

    // A count beyond what an .xls sheet holds is refused at once: no question
    // about the file there, nothing read or written, the file as it was.
    void tooManyRowsAreRefusedBeforeAnythingIsWritten()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        // 65532 added plus 4 delivered make 65536, one more than the 65535 rows the error message
        // names.
        ExportRig::addSales(app, 65532);   // 65,536 with the four delivered rows
        app.mainForm()->session().RecentRowCount = QStringLiteral("100000");
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        QCOMPARE(ed->ADOQuery1->recordCount(), 65536);
        const QString path = app.appDir() + QStringLiteral("/big.xls");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();
        app.script().fileNames.push_back(path);
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Xls));
        // An OK answer is queued, but it goes unused: the single message is the error, so the
        // overwrite question is never asked.
        app.script().answers.push_back(UiServices::Answer::Ok);
        clickExport(app);
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->isError);
        QVERIFY2(app.script().last()->text.contains(QStringLiteral("65535行数据")), qPrintable(app.script().last()->text));
        QCOMPARE(ExportRig::fileBytes(path), QByteArray("mine"));
        // No other big* file appears beside the existing one.
        QCOMPARE(QDir(app.appDir()).entryList({QStringLiteral("big*")}, QDir::Files), QStringList{QStringLiteral("big.xls")});
        QCOMPARE(app.logRows(QStringLiteral("导出")), 0);
    }

    void cancelledDialogWritesNothing()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        TTabulonFrm* ed = ExportRig::openEditor(app);
        QVERIFY(ed);
        const QString status = ed->Edit2->text();
        // An empty name cancels the dialog. The status line keeps its earlier text.
        app.script().fileNames.push_back(QString());
        clickExport(app);
        QCOMPARE(app.script().fileDialogTitles.size(), 1);
        QVERIFY(app.script().messages.empty());
        QCOMPARE(app.logRows(QStringLiteral("导出")), 0);
        QCOMPARE(ed->Edit2->text(), status);
    }

    // A name typed without an extension gets the chosen entry's.
    void nameWithoutExtensionGetsTheEntrys()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        app.script().fileNames.push_back(app.appDir() + QStringLiteral("/plain"));
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Xlsx));
        clickExport(app);
        SheetData data;
        // "plain" with the .xlsx entry is written as plain.xlsx, and no file is written under the
        // bare name.
        QVERIFY(readXlsx(app.appDir() + QStringLiteral("/plain.xlsx"), data).ok());
        QCOMPARE(data.rows.size(), 4);
        QVERIFY(!QFile::exists(app.appDir() + QStringLiteral("/plain")));
    }

    void writeFailureIsShownAndNotLogged()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        QVERIFY(ExportRig::openEditor(app));
        // The folder does not exist, so the write fails. The error text names the path, and no log
        // row is written.
        app.script().fileNames.push_back(app.appDir() + QStringLiteral("/no/such/dir/a.csv"));
        app.script().selectedFilters.push_back(filterOf(ExportFormat::Csv));
        clickExport(app);
        QCOMPARE(app.script().messages.size(), size_t(1));
        QVERIFY(app.script().last()->isError);
        QVERIFY(app.script().last()->text.contains(QStringLiteral("no/such/dir")));
        QCOMPARE(app.logRows(QStringLiteral("导出")), 0);
    }

    void withoutEditorNothingHappens()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        // No editor is open, so the click shows no dialog at all.
        clickExport(app);
        QVERIFY(app.script().fileDialogTitles.isEmpty());
    }
};

QTEST_MAIN(TestGridExport)
#include "test_grid_export.moc"
