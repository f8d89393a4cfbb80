#pragma once
// The print preview of a report: printing, page setup, zoom and page navigation come with
// QPrintPreviewDialog; an export button adds PDF, PNG, HTML and CSV files.

#include "platform/report/ReportEngine.h"

#include <QPageLayout>
#include <QPrintPreviewDialog>

#include <functional>

class QAbstractItemModel;

namespace tabulon::report {

enum class ReportExportFormat { Pdf, Png, Html, Csv };

class ReportPreviewDialog : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // Loads every row of the model, prepares the report at once (afterPrint is called for each
    // band and item output) and again only when the page setup changes the paper or margins.
    // The progress hears of the rows read and laid out; when it stops the work, stopped() is
    // true and the dialog is not to be shown.
    ReportPreviewDialog(const ReportTemplate &report, QAbstractItemModel *model,
                        AfterPrintCallback afterPrint = {}, QWidget *parent = nullptr,
                        const ProgressCallback &progress = {});

    const PreparedReport &preparedReport() const { return m_prepared; }
    bool stopped() const { return m_stopped; }

    // Asks for the file an export writes; an empty answer cancels. Defaults to a file dialog.
    using FileChooser = std::function<QString(QWidget *parent, ReportExportFormat format)>;
    void setExportFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Reports an export failure; defaults to a warning box.
    using ErrorReporter = std::function<void(QWidget *parent, const QString &message)>;
    void setErrorReporter(ErrorReporter reporter) { m_reportError = std::move(reporter); }

    bool exportTo(ReportExportFormat format, const QString &path, QString *error) const;

signals:
    // The pages went to a printer (or a file printer), not to the preview on the screen.
    void printed();

private:
    void paintPages(QPrinter *printer);
    void addExportButton();
    void runExport(ReportExportFormat format);

    ReportTemplate m_template;
    const QAbstractItemModel *m_model;
    AfterPrintCallback m_afterPrint;
    PreparedReport m_prepared;
    bool m_stopped = false;
    QPageLayout m_preparedLayout;
    FileChooser m_chooseFile;
    ErrorReporter m_reportError;
};

} // namespace tabulon::report
