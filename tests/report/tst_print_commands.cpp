// The print and design commands of the main window on a real database: the
// set report over the editor's rows, the designer, and the one-record workbook.
#include "app/TDM.h"
#include "editor/EditorDataSet.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/SheetPrinter.h"
#include "mainwin/SingleSheetCopy.h"
#include "mainwin/TMainForm.h"
#include "platform/Shell.h"
#include "platform/report/ReportPreviewDialog.h"
#include "platform/report/ReportTemplateIo.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/ui/ScriptedUiServices.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QMdiArea>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <xlsxwriter.h>

using namespace tabulon::report;
namespace sheet = tabulon::spreadsheet;

namespace {

// The message expected whenever the table has no report design to print from.
const QString kDesignFirst = QStringLiteral("请先设计打印报表格式后，然后再继续打印！");
// The Yes/No/Cancel question the design command asks before anything else.
const QString kQuestion = QStringLiteral("设计本条数据报表点\"是\"，设计所有数据报表点\"否\"，取消设计任务点\"取消\"");

// Remembers what it was asked to print.
class RecordingSheetPrinter : public SheetPrinter {
public:
    // Registers itself as the SheetPrinter instance for its lifetime and clears the registration
    // when destroyed. A later test therefore never reaches a printer object from a finished one.
    RecordingSheetPrinter() { setInstance(this); }
    ~RecordingSheetPrinter() override { setInstance(nullptr); }
    // Records "workbook#index" for each request and reports a default Result without printing
    // anything.
    Result printSheet(const QString& workbook, int sheetIndex) override
    {
        printed << QStringLiteral("%1#%2").arg(workbook).arg(sheetIndex);
        return {};
    }
    QStringList printed;
};

// Installs a RecordingShell for the scope of one test and removes it again on destruction.
struct ShellOverride {
    RecordingShell shell;
    ShellOverride() { Shell::setInstance(&shell); }
    ~ShellOverride() { Shell::setInstance(nullptr); }
};

QString sourceFile(const QString& relative)
{
    // The source tree comes from the TABULON_SOURCE_DIR environment variable; when it is unset the
    // path starts at "/".
    return qEnvironmentVariable("TABULON_SOURCE_DIR") + '/' + relative;
}

// The delivered templates in AppDir/files, as the installation has them.
void deliverTemplates(AppFixture& app)
{
    // Templates go to AppDir/files, which is where the tests expect the commands to find the
    // delivered .fr3 and .xls. QFile::copy does not overwrite, so each call needs a fresh
    // application directory.
    QDir(app.appDir()).mkpath(QStringLiteral("files"));
    QVERIFY(QFile::copy(sourceFile(QStringLiteral("platform/report/templates/报表.fr3")),
                        app.appDir() + QStringLiteral("/files/报表.fr3")));
    QVERIFY(QFile::copy(sourceFile(QStringLiteral("platform/spreadsheet/templates/工作表.xls")),
                        app.appDir() + QStringLiteral("/files/工作表.xls")));
}

// The editor on the delivered sample table, opened as the menu opens it.
TTabulonFrm* openSales(AppFixture& app)
{
    TMainForm* form = app.mainForm();
    // The table and its definition table are set in the session before openIn, as the menu would
    // set them.
    form->session().CurrentTable = QStringLiteral("Bd_销售记录");
    form->session().CurrentDefTable = QStringLiteral("Bsys_销售记录");
    TTabulonFrm* editor = TTabulonFrm::openIn(*form, QStringLiteral("销售记录"));
    // When openIn fails it returns null, and callers check that. Otherwise the grid is built at
    // once rather than later.
    if (editor)
        editor->buildNow();
    return editor;
}

ReportItem item(ItemKind kind, const QString& textOrField, double x)
{
    ReportItem i;
    i.kind = kind;
    i.x = x;
    (kind == ItemKind::Text ? i.text : i.field) = textOrField;
    return i;
}

// A page header with one text, a detail band with two fields, a summary with one sum.
ReportTemplate smallReport()
{
    // Starts from blankReportTemplate; only the three bands added here carry items.
    ReportTemplate r = blankReportTemplate();
    ReportBand header;
    header.kind = BandKind::PageHeader;
    header.items << item(ItemKind::Text, QStringLiteral("销售清单"), 0);
    ReportBand detail;
    detail.kind = BandKind::Detail;
    // The detail band's first item is 客户; the preview test reads exactly that item back.
    detail.items << item(ItemKind::Field, QStringLiteral("客户"), 0) << item(ItemKind::Field, QStringLiteral("数量"), 60);
    ReportBand summary;
    summary.kind = BandKind::Summary;
    summary.items << item(ItemKind::Sum, QStringLiteral("数量"), 60);
    r.bands << header << detail << summary;
    r.normalize();
    return r;
}

// code holds the read's SheetError code as an int. The defaulted comparison therefore also fails
// when one read succeeded and the other did not.
struct SheetContent {
    int code = 0;
    QStringList titles;
    QList<QStringList> rows;
    bool operator==(const SheetContent&) const = default;
};

SheetContent readSheet(const QString& path, const QString& name)
{
    sheet::SheetData data;
    const sheet::SheetError e = sheet::readSheetFile(path, data, name);
    return {int(e.code), data.titles, data.rows};
}

// A workbook in .xlsx form with a first sheet and a laid-out second sheet.
void writeTwoSheetWorkbook(const QString& path, const char* first, const char* second)
{
    // Written with libxlsxwriter, so the file is in .xlsx form whatever its suffix.
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    worksheet_write_string(workbook_add_worksheet(wb, "Sheet1"), 0, 0, first, nullptr);
    lxw_worksheet* page = workbook_add_worksheet(wb, "Sheet2");
    worksheet_write_string(page, 0, 0, second, nullptr);
    // Zero-based row 2, column 1 is cell B3. It gives sheet 2 a layout beyond its first cell,
    // which must survive unchanged.
    worksheet_write_string(page, 2, 1, "客户：", nullptr);
    workbook_close(wb);
}

} // namespace

class TestPrintCommands : public QObject {
    Q_OBJECT

private slots:
    void commandsNeedAnEditor()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        // With no editor open, both buttons must produce no message and no dialog.
        app.mainForm()->toolButton(QStringLiteral("PrintBtn1"))->click();
        app.mainForm()->toolButton(QStringLiteral("BtnPrintPreview"))->click();
        QVERIFY(app.script().messages.empty());
        QVERIFY(app.script().shownDialogs.isEmpty());
    }

    void printWithoutReport()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        QVERIFY(openSales(app));
        app.mainForm()->toolButton(QStringLiteral("PrintBtn1"))->click();
        QCOMPARE(app.script().texts(), QStringList{kDesignFirst});
        // The caption here ends in an ASCII "!". The design question's caption uses the full-width
        // "！".
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示!"));
        QVERIFY(app.script().shownDialogs.isEmpty());
        QCOMPARE(app.logRows(QStringLiteral("打印查询")), 0);
    }

    // The preview prepares the report over the grid's rows in their order; the
    // preview is one log row, and each print job sent from it one more.
    void printPreviewsTheGridRows_data() { addBackendRows(); }
    void printPreviewsTheGridRows()
    {
        QFETCH(int, backend);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        TTabulonFrm* editor = openSales(app);
        QVERIFY(editor);
        QString error;
        // The report is saved under the table's display name in AppDir, which is where the print
        // command is expected to look.
        QVERIFY2(saveReportTemplate(smallReport(), app.appDir() + QStringLiteral("/销售记录.fr3"), &error), qPrintable(error));
        const QAbstractItemModel* grid = editor->DBGrid1->model();
        const int rows = grid->rowCount();
        // The delivered sample table holds four rows.
        QCOMPARE(rows, 4);
        int customer = -1;
        // The 客户 column is found by its header title; if titles repeated, the last match would
        // win.
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->headerData(c, Qt::Horizontal).toString() == QStringLiteral("客户"))
                customer = c;
        QVERIFY(customer >= 0);
        QStringList expected, printed;
        int logRowsWhilePreviewed = -1;
        QTemporaryDir out;
        for (int r = 0; r < rows; ++r)
            expected << grid->index(r, customer).data().toString();

        // Runs while the preview is modal. Dialogs other than the preview are answered with -1.
        app.script().modalHandlers.push_back([&](QDialog* d) {
            auto* preview = qobject_cast<ReportPreviewDialog*>(d);
            if (!preview)
                return -1;
            const PreparedReport& report = preview->preparedReport();
            // Only page 0 is read; the four rows and the header fit on it. Each detail band
            // instance contributes its 客户 text, so the list follows the grid's row order.
            for (const BandInstance& band : report.page(0).bands)
                if (report.band(band).kind == BandKind::Detail)
                    printed << report.itemText(report.band(band).items.first(), band, 0);
            // Counted before the print job, this must already be 1, because opening the preview is
            // itself logged.
            logRowsWhilePreviewed = app.logRows(QStringLiteral("打印查询"));
            // A print job from the preview, here to a PDF file.
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(out.filePath(QStringLiteral("job.pdf")));
            // Emitting paintRequested stands for a print job sent from the preview. It writes the
            // PDF and adds the second log row.
            emit preview->paintRequested(&pdf);
            return int(QDialog::Rejected);
        });
        app.mainForm()->toolButton(QStringLiteral("PrintBtn1"))->click();
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("ReportPreviewDialog")});
        QCOMPARE(printed, expected);
        QCOMPARE(logRowsWhilePreviewed, 1);
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("job.pdf"))).size() > 0);
        QCOMPARE(app.logRows(QStringLiteral("打印查询")), 2);
        QVERIFY(app.script().messages.empty());
    }

    // A report over thousands of rows: one log row, and a progress box while the
    // rows are read and laid out; stopping it shows no preview and logs nothing.
    void longReport_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("previewed") << false;
        QTest::newRow("stopped") << true;
    }
    void longReport()
    {
        QFETCH(bool, stop);
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        // A recursive query inserts 5000 rows, 客户1..客户5000 with 数量 equal to i, on top of the four
        // sample rows.
        constexpr int kRows = 5000;
        app.db().exec(QStringLiteral("insert into Bd_销售记录 (客户, 数量) "
                                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                                     "select '客户' || i, i from n")
                          .arg(kRows));
        // Set well above the 5000 inserted rows before the editor opens.
        app.mainForm()->session().RecentRowCount = QStringLiteral("100000");
        TTabulonFrm* editor = openSales(app);
        QVERIFY(editor);
        QString error;
        QVERIFY2(saveReportTemplate(smallReport(), app.appDir() + QStringLiteral("/销售记录.fr3"), &error), qPrintable(error));

        // The progress boxes that come up, by their text.
        struct ProgressWatch : QObject {
            QStringList shown;
            bool stop = false;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (auto* p = qobject_cast<QProgressDialog*>(o); p && e->type() == QEvent::Show) {
                    shown << p->windowTitle();
                    if (stop)
                        QMetaObject::invokeMethod(p, &QProgressDialog::cancel, Qt::QueuedConnection);
                }
                // Returning false lets every event continue to its object.
                return false;
            }
        } watch;
        watch.stop = stop;
        qApp->installEventFilter(&watch);
        int pages = 0;
        app.script().modalHandlers.push_back([&](QDialog* d) {
            if (auto* preview = qobject_cast<ReportPreviewDialog*>(d))
                pages = preview->preparedReport().pageCount();
            return int(QDialog::Rejected);
        });
        app.mainForm()->toolButton(QStringLiteral("PrintBtn1"))->click();
        // Removed right after the command, before watch leaves scope and before the checks, so
        // later dialogs are not counted.
        qApp->removeEventFilter(&watch);

        QVERIFY(!watch.shown.isEmpty());
        QCOMPARE(watch.shown.first(), QStringLiteral("打印"));
        QVERIFY(app.script().messages.empty());
        if (stop) {
            QVERIFY(app.script().shownDialogs.isEmpty());
            QCOMPARE(app.logRows(QStringLiteral("打印查询")), 0);
        } else {
            QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("ReportPreviewDialog")});
            // More than ten pages shows that the 5000 rows were laid out, not just the first
            // screen of them.
            QVERIFY(pages > 10);
            QCOMPARE(app.logRows(QStringLiteral("打印查询")), 1);
        }
    }

    void designQuestionCancelled()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        deliverTemplates(app);
        QVERIFY(openSales(app));
        // The answer queued here is consumed by the question; Cancel must leave both the .fr3 and
        // the .xls uncreated.
        app.script().answers.push_back(UiServices::Answer::Cancel);
        app.mainForm()->toolButton(QStringLiteral("BtnPrintPreview"))->click();
        QCOMPARE(app.script().texts(), QStringList{kQuestion});
        QCOMPARE(app.script().last()->caption, QStringLiteral("提示！"));
        QCOMPARE(app.script().last()->buttons, UiServices::Buttons::YesNoCancel);
        QCOMPARE(app.script().last()->icon, UiServices::Icon::Information);
        QVERIFY(app.script().shownDialogs.isEmpty());
        QVERIFY(!QFile::exists(app.appDir() + QStringLiteral("/销售记录.fr3")));
        QVERIFY(!QFile::exists(app.appDir() + QStringLiteral("/销售记录.xls")));
    }

    // "否": the set report starts as a copy of the blank template (or empty
    // when that is missing) and is logged when the designer closes.
    void designSetReport_data()
    {
        QTest::addColumn<bool>("delivered");
        QTest::newRow("template delivered") << true;
        QTest::newRow("template missing") << false;
    }
    void designSetReport()
    {
        QFETCH(bool, delivered);
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        if (delivered)
            deliverTemplates(app);
        QVERIFY(openSales(app));
        const QString path = app.appDir() + QStringLiteral("/销售记录.fr3");
        bool existedWhileDesigning = false;
        app.script().answers.push_back(UiServices::Answer::No);
        // Runs while the designer is modal. It records whether the table's .fr3 exists then: a
        // copy of the delivered template when there is one, no file when there is not.
        app.script().modalHandlers.push_back([&](QDialog*) {
            existedWhileDesigning = QFile::exists(path);
            return int(QDialog::Accepted);
        });
        app.mainForm()->toolButton(QStringLiteral("BtnPrintPreview"))->click();
        // The designer is the only dialog shown, and closing it with Accepted is followed by one
        // 设计集合报表 log row.
        QCOMPARE(app.script().shownDialogs, QStringList{QStringLiteral("frxDesigner1")});
        QCOMPARE(existedWhileDesigning, delivered);
        QCOMPARE(app.script().texts(), QStringList{kQuestion});
        QCOMPARE(app.logRows(QStringLiteral("设计集合报表")), 1);
    }

    // "是" with no workbook template: both messages, the design is still logged.
    void designRecordWithoutTemplate()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        // Registered so that any print request would be recorded; none is expected, because no
        // workbook template exists.
        RecordingSheetPrinter printer;
        QVERIFY(openSales(app));
        app.script().answers.push_back(UiServices::Answer::Yes);
        app.mainForm()->toolButton(QStringLiteral("BtnPrintPreview"))->click();
        const QString workbook = app.appDir() + QStringLiteral("/销售记录.xls");
        QCOMPARE(app.script().texts(),
                 (QStringList{kQuestion, kDesignFirst, QStringLiteral("缺少“") + workbook + QStringLiteral("”文件！")}));
        QCOMPARE(app.script().messages[2].caption, QStringLiteral("提示"));
        QVERIFY(printer.printed.isEmpty());
        QCOMPARE(app.logRows(QStringLiteral("打印一条")), 0);
        QCOMPARE(app.logRows(QStringLiteral("设计本条报表")), 1);
    }

    // "是": the current record goes into sheet 1 of the table's workbook (made
    // from the template on first design), sheet 2 is printed and stays as it
    // was, the workbook is opened for designing; the editor shows that record.
    void designRecordWritesSheetOne_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<bool>("fromTemplate");
        // Each engine runs twice. One run has the workbook copied from the delivered .xls
        // template; the other has a laid-out .xlsx-form workbook already stored under the .xls
        // name.
        for (int b : {int(Backend::Sqlite), int(Backend::Postgres)}) {
            const char* engine = b == int(Backend::Sqlite) ? "sqlite" : "postgresql";
            QTest::addRow("%s: delivered .xls", engine) << b << true;
            QTest::addRow("%s: laid-out .xlsx", engine) << b << false;
        }
    }
    void designRecordWritesSheetOne()
    {
        QFETCH(int, backend);
        QFETCH(bool, fromTemplate);
        OPEN_APP_FIXTURE(app, backend);
        app.script().messages.clear();   // the main window's own start-up messages
        deliverTemplates(app);
        RecordingSheetPrinter printer;
        ShellOverride shell;
        const QString workbook = app.appDir() + QStringLiteral("/销售记录.xls");
        if (!fromTemplate)
            writeTwoSheetWorkbook(workbook, "old", "打印页");
        // Sheet 2 as it must stay: taken from the delivered template in one case, from the
        // pre-written workbook in the other.
        const SheetContent pageBefore = readSheet(fromTemplate ? app.appDir() + QStringLiteral("/files/工作表.xls") : workbook,
                                                  QStringLiteral("Sheet2"));

        TTabulonFrm* editor = openSales(app);
        QVERIFY(editor);
        // Moves the data set to position 2 and reads that record's key and customer, to compare
        // with sheet 1 afterwards.
        editor->ADOQuery1->moveTo(2);
        const QString key = editor->ADOQuery1->value(QStringLiteral("编号")).toString();
        const QString customer = editor->ADOQuery1->value(QStringLiteral("客户")).toString();

        app.script().answers.push_back(UiServices::Answer::Yes);
        app.mainForm()->toolButton(QStringLiteral("BtnPrintPreview"))->click();
        QCOMPARE(app.script().texts(), QStringList{kQuestion});

        EditorDataSet* data = editor->ADOQuery1;
        // After the command the editor's data set holds only the chosen record.
        QCOMPARE(data->recordCount(), 1);
        // 创建日期 must be among the fields, since sheet 1's titles are compared with the full field
        // list.
        QVERIFY(data->fieldNames().contains(QStringLiteral("创建日期")));
        const SheetContent record = readSheet(workbook, QStringLiteral("Sheet1"));
        QCOMPARE(record.code, 0);
        QCOMPARE(record.titles, data->fieldNames());
        QCOMPARE(record.rows.size(), 1);
        QCOMPARE(record.rows[0].value(data->fieldIndex(QStringLiteral("编号"))), key);
        QCOMPARE(record.rows[0].value(data->fieldIndex(QStringLiteral("客户"))), customer);
        const QString settled = record.rows[0].value(data->fieldIndex(QStringLiteral("已结算")));
        // The Boolean 已结算 must be written as the text True or False.
        QVERIFY2(settled == QStringLiteral("True") || settled == QStringLiteral("False"), qPrintable(settled));
        QCOMPARE(readSheet(workbook, QStringLiteral("Sheet2")), pageBefore);

        // Index 1 is the second sheet, the laid-out page, and the workbook is printed once.
        QCOMPARE(printer.printed, QStringList{workbook + QStringLiteral("#1")});
        // The workbook is opened once through the shell, as a document, for designing.
        QCOMPARE(shell.shell.calls.size(), size_t(1));
        QCOMPARE(shell.shell.calls[0].program, workbook);
        QVERIFY(shell.shell.calls[0].document);
        QCOMPARE(app.logRows(QStringLiteral("打印一条")), 1);
        QCOMPARE(app.logRows(QStringLiteral("设计本条报表")), 1);
    }

    // Without a spreadsheet program the user is told; nothing is printed or logged as printed.
    void noSpreadsheetProgram()
    {
        OPEN_APP_FIXTURE(app, Backend::Sqlite);
        app.script().messages.clear();   // the main window's own start-up messages
        deliverTemplates(app);
        ShellOverride shell;
        QTemporaryDir emptyPath;
        const QByteArray savedPath = qgetenv("PATH");
        // PATH points at an empty directory so no spreadsheet program can be found. It is restored
        // right after the click, before any check can return early.
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        QVERIFY(openSales(app));
        app.script().answers.push_back(UiServices::Answer::Yes);
        app.mainForm()->toolButton(QStringLiteral("BtnPrintPreview"))->click();
        qputenv("PATH", savedPath);
        QCOMPARE(app.script().texts(),
                 (QStringList{kQuestion, QStringLiteral("没有找到打印工作表所用的电子表格程序（LibreOffice），工作表未打印！")}));
        QCOMPARE(app.logRows(QStringLiteral("打印一条")), 0);
        QCOMPARE(app.logRows(QStringLiteral("设计本条报表")), 1);
        // The workbook is still opened for designing, and the design is logged, even though
        // nothing was printed.
        QCOMPARE(shell.shell.calls.size(), size_t(1));
    }

    // The copy that is printed shows only the second sheet: LibreOffice
    // leaves the other sheets out (checked through its PDF export).
    void printedCopyHoldsOnlyTheSecondSheet()
    {
        const QString office = OfficeSheetPrinter::program();
        // The test needs both the LibreOffice program and pdftotext; without either it is skipped.
        if (office.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("LibreOffice or pdftotext is not installed");
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("book.xlsx"));
        writeTwoSheetWorkbook(xlsx, "FIRSTSHEET", "SECONDSHEET");
        // Each LibreOffice run uses its own user profile inside the temporary directory.
        const QString profile = QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
        auto office_ = [&](const QStringList& args) {
            QProcess p;
            p.start(office, QStringList{profile, QStringLiteral("--headless"), QStringLiteral("--norestore")} + args);
            // A run counts as successful only if it finishes within 120 s with exit code 0.
            return p.waitForFinished(120000) && p.exitCode() == 0;
        };
        // Converting gives book.xls next to book.xlsx, so both file forms are tried.
        QVERIFY(office_({QStringLiteral("--convert-to"), QStringLiteral("xls"), QStringLiteral("--outdir"), dir.path(), xlsx}));
        // One conversion for both copies: the .xlsx one and the .xls one.
        QStringList copies;
        for (const QString& source : {xlsx, dir.filePath(QStringLiteral("book.xls"))}) {
            // The suffix fills both placeholders, giving page_xlsx.xlsx and page_xls.xls. The base
            // names differ, so the two PDFs made from them do not overwrite each other.
            copies << dir.filePath(QStringLiteral("page_%1.%1").arg(QFileInfo(source).suffix()));
            QString error;
            // Sheet index 1 is the second sheet, SECONDSHEET.
            QVERIFY2(writeSingleSheetCopy(source, copies.last(), 1, &error), qPrintable(error));
        }
        // One LibreOffice run converts both copies to PDF in the same directory.
        QVERIFY(office_(QStringList{QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path()}
                        + copies));
        for (const QString& copy : copies) {
            QProcess text;
            // The PDF takes the copy's base name: page_xlsx.xlsx gives page_xlsx.pdf.
            text.start(QStringLiteral("pdftotext"), {QFileInfo(copy).path() + '/' + QFileInfo(copy).completeBaseName()
                                                         + QStringLiteral(".pdf"),
                                                     QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            const QString pages = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(pages.contains(QStringLiteral("SECONDSHEET")), qPrintable(copy));
            QVERIFY2(!pages.contains(QStringLiteral("FIRSTSHEET")), qPrintable(copy));
        }
        QString error;
        // A two-sheet workbook has no sheet index 2. The error names the sheet counted from one,
        // 第3个工作表.
        QVERIFY(!writeSingleSheetCopy(xlsx, dir.filePath(QStringLiteral("x.xlsx")), 2, &error));
        QVERIFY(error.contains(QStringLiteral("第3个工作表")));
    }
};

// Needs a full widget application, since the main window, the editor and the dialogs are created.
QTEST_MAIN(TestPrintCommands)
#include "tst_print_commands.moc"
