/*
 * Wraps QPrintPreviewDialog around a report template and a model. The constructor reads every row
 * and prepares the report once, remembering the page layout it was prepared for. Every
 * paintRequested, from the preview or a print run, goes to paintPages, which prepares again only
 * when that layout changed and then paints the chosen page range. An export menu added to the
 * preview's toolbar asks a replaceable file chooser for a path and hands the prepared report to
 * the matching export function; a failure goes to a replaceable error reporter.
 */
#include "platform/report/ReportPreviewDialog.h"

#include "platform/report/ReportExport.h"
#include "platform/report/ReportPainter.h"

#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>

namespace tabulon::report {

namespace {

// The default chooser opens a save-file dialog through UiServices, with one filter per format. An
// empty result means the user cancelled.
QString defaultChooseFile(QWidget *parent, ReportExportFormat format)
{
    QString filter;
    switch (format) {
    case ReportExportFormat::Pdf: filter = QStringLiteral("PDF 文件 (*.pdf)"); break;
    case ReportExportFormat::Png: filter = QStringLiteral("PNG 图片 (*.png)"); break;
    case ReportExportFormat::Html: filter = QStringLiteral("网页文件 (*.htm *.html)"); break;
    case ReportExportFormat::Csv: filter = QStringLiteral("CSV 文件 (*.csv)"); break;
    }
    return ui().saveFileName(parent, QStringLiteral("导出"), QString(), filter);
}

void defaultReportError(QWidget *parent, const QString &message)
{
    ui().message(parent, message, QStringLiteral("提示"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
}

} // namespace

ReportPreviewDialog::ReportPreviewDialog(const ReportTemplate &report,
                                         QAbstractItemModel *model,
                                         AfterPrintCallback afterPrint, QWidget *parent,
                                         const ProgressCallback &progress)
    : QPrintPreviewDialog(parent),
      m_template(report),
      m_model(model),
      m_afterPrint(std::move(afterPrint)),
      m_chooseFile(defaultChooseFile),
      m_reportError(defaultReportError)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(report.title.isEmpty() ? QStringLiteral("打印预览")
                                          : QStringLiteral("打印预览 - %1").arg(report.title));
    // The template's page goes to the printer first. The layout read back is what gets stored, so
    // the later comparison in paintPages is made against the printer's own form of the layout.
    printer()->setPageLayout(m_template.page.toPageLayout());
    m_preparedLayout = printer()->pageLayout();
    {
        // Reading every row and laying out the pages can take a while on a large table.
        struct WaitCursor {
            WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~WaitCursor() { QApplication::restoreOverrideCursor(); }
        } wait;
        // A false result from fetchAllRows means progress stopped the read. Preparation is then
        // skipped and m_prepared stays empty.
        m_stopped = !fetchAllRows(model, progress);
        if (!m_stopped)
            m_prepared = ReportEngine::prepare(m_template, m_model, m_afterPrint, progress, &m_stopped);
    }
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreviewDialog::paintPages);
    addExportButton();
}

void ReportPreviewDialog::paintPages(QPrinter *printer)
{
    // Page setup may have changed the paper or margins: lay the report out again.
    if (!printer->pageLayout().isEquivalentTo(m_preparedLayout)) {
        m_preparedLayout = printer->pageLayout();
        m_template.page = PageSettings::fromPageLayout(m_preparedLayout);
        // This run has no progress callback and no stop flag, so it always completes.
        m_prepared = ReportEngine::prepare(m_template, m_model, m_afterPrint);
    }
    int first = 0;
    int last = m_prepared.pageCount() - 1;
    // Printer page numbers are 1-based, and fromPage 0 means no range was set. Example: pages 2 to
    // 5 of a 3-page report give first = 1 and last = min(2, 4) = 2.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = printer->fromPage() - 1;
        last = std::min(last, printer->toPage() - 1);
    }
    {
        // The painter is scoped so it ends, finishing the output, before printed() is emitted.
        QPainter painter(printer);
        paintReportPages(painter, *printer, m_prepared, first, last);
    }
    // The preview paints through a picture engine; anything else is a print job.
    if (printer->paintEngine() && printer->paintEngine()->type() != QPaintEngine::Picture)
        emit printed();
}

bool ReportPreviewDialog::exportTo(ReportExportFormat format, const QString &path,
                                   QString *error) const
{
    switch (format) {
    case ReportExportFormat::Pdf: return exportReportPdf(m_prepared, path, error);
    // The list of written PNG files is not needed here, so nullptr is passed.
    case ReportExportFormat::Png: return exportReportPng(m_prepared, path, nullptr, error);
    case ReportExportFormat::Html: return exportReportHtml(m_prepared, path, error);
    case ReportExportFormat::Csv: return exportReportCsv(m_prepared, path, error);
    }
    // This is reached only for a value outside the enum.
    return false;
}

void ReportPreviewDialog::runExport(ReportExportFormat format)
{
    const QString path = m_chooseFile(this, format);
    // An empty path cancels without an error message.
    if (path.isEmpty()) return;
    QString error;
    if (!exportTo(format, path, &error)) {
        m_reportError(this, error);
    }
}

void ReportPreviewDialog::addExportButton()
{
    // The export button goes on the first toolbar found. If the preview has none, there is no
    // export button.
    auto *toolbar = findChild<QToolBar *>();
    if (!toolbar) return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ExportMenu"));
    const struct {
        ReportExportFormat format;
        const char *caption;
    } entries[] = {
        {ReportExportFormat::Pdf, "PDF 文件"},
        {ReportExportFormat::Png, "PNG 图片"},
        {ReportExportFormat::Html, "网页文件"},
        {ReportExportFormat::Csv, "CSV 文件"},
    };
    // The format is copied into each lambda, so every action exports its own format.
    for (const auto &entry : entries) {
        const ReportExportFormat format = entry.format;
        // The actions belong to the menu, and the menu belongs to the dialog.
        menu->addAction(QString::fromUtf8(entry.caption), this, [this, format] { runExport(format); });
    }
    auto *button = new QToolButton(toolbar);
    button->setObjectName(QStringLiteral("ExportButton"));
    button->setText(QStringLiteral("导出"));
    button->setToolTip(QStringLiteral("导出报表"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    // The button sits after a separator at the end of the preview's toolbar.
    toolbar->addSeparator();
    toolbar->addWidget(button);
}

} // namespace tabulon::report
