// Printing and report design for the open record editor: the set report
// <caption>.fr3 over the rows the grid shows, and the one-record workbook
// <caption>.xls whose first sheet receives the current record and whose
// second sheet is the printed page.
#include "TMainForm.h"

#include "SheetPrinter.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "editor/EditorDataSet.h"
#include "editor/EditorStatement.h"
#include "editor/FieldValueText.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/WorkProgress.h"
#include "platform/Shell.h"
#include "platform/TextUtil.h"
#include "platform/report/ReportPreviewDialog.h"
#include "platform/report/ReportTemplateIo.h"
#include "platform/report/designer/ReportDesigner.h"
#include "platform/spreadsheet/OneRecordWorkbook.h"
#include "platform/ui/UiServices.h"

#include <QFile>
#include <QPointer>
#include <QTableView>
#include <QToolButton>

namespace {

const QString kDesignFirst = QStringLiteral("请先设计打印报表格式后，然后再继续打印！");

// Copies a delivered template beside the program unless the file is there; a
// failed copy is left to the caller's next step.
void copyTemplateIfMissing(const TDM& dm, const QString& templateName, const QString& path)
{
    if (QFile::exists(path))
        return;
    if (QFile::copy(dm.appFile(templateName), path))
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

// The rows as the grid shows them, in its order.
QAbstractItemModel* shownRows(TTabulonFrm* editor)
{
    if (editor->DBGrid1 && editor->DBGrid1->model())
        return editor->DBGrid1->model();
    return editor->ADOQuery1->gridModel();
}

// The report files are named after the editor's caption.
bool usableCaption(QWidget* parent, const QString& caption)
{
    if (TextUtil::isPlainIdentifier(caption, true))
        return true;
    ui().error(parent, QStringLiteral("表格名称“%1”不能用作报表文件名。").arg(caption));
    return false;
}

bool writeLog(TMainForm* form, const QString& operation, const TTabulonFrm* editor)
{
    try {
        form->database().WriteLog(form->session().OperatorName, operation, editor->caption() + QStringLiteral("表格"));
        return true;
    } catch (const DbError& e) {
        ui().error(form, e.message());
        return false;
    }
}

enum class OneRecordPrint { Printed, Stopped, Failed };

// Reloads the editor with its current record, writes it into the workbook's
// first sheet and prints the second sheet. Stopped: a message said why
// nothing was printed; Failed: an error was shown, the caller stops too.
OneRecordPrint printOneRecord(TMainForm* form, TTabulonFrm* editor, const QString& workbook)
{
    if (!QFile::exists(workbook)) {
        ui().message(form, kDesignFirst, QStringLiteral("提示!"));
        return OneRecordPrint::Stopped;
    }
    EditorDataSet* data = editor->ADOQuery1;
    if (!TextUtil::isPlainIdentifier(form->session().CurrentTable, true)) {
        ui().error(form, QStringLiteral("表格名称“%1”不正确。").arg(form->session().CurrentTable));
        return OneRecordPrint::Failed;
    }
    QStringList names, values;
    try {
        const qlonglong key = data->recNo() < 0 ? 0 : data->value(QStringLiteral("编号")).toLongLong();
        data->open(EditorStatement::oneRow(form->database().dialect(), form->session().CurrentTable, key));
        if (data->isEmpty())
            return OneRecordPrint::Stopped;
        names = data->fieldNames();
        for (int i = 0; i < names.size(); ++i)
            values << FieldValueText::text(data->value(i), data->fieldType(names[i]));
    } catch (const DbError& e) {
        ui().error(form, e.message());
        return OneRecordPrint::Failed;
    }
    if (const tabulon::spreadsheet::SheetError e = tabulon::spreadsheet::writeOneRecord(workbook, names, values)) {
        ui().error(form, e.message);
        return OneRecordPrint::Failed;
    }
    const SheetPrinter::Result printed = SheetPrinter::instance().printSheet(workbook, 1);
    switch (printed.outcome) {
    case SheetPrinter::Outcome::Printed:
        break;
    case SheetPrinter::Outcome::NoProgram:
    case SheetPrinter::Outcome::NoPrinter:
        ui().message(form, printed.message, QStringLiteral("提示"), UiServices::Buttons::Ok, UiServices::Icon::Warning);
        return OneRecordPrint::Stopped;
    case SheetPrinter::Outcome::Failed:
        ui().error(form, printed.message);
        return OneRecordPrint::Stopped;
    }
    return writeLog(form, QStringLiteral("打印一条"), editor) ? OneRecordPrint::Printed : OneRecordPrint::Failed;
}

void designThisRecord(TMainForm* form, TTabulonFrm* editor)
{
    const QString workbook = form->database().appFile(QStringLiteral("\\") + editor->caption() + QStringLiteral(".xls"));
    copyTemplateIfMissing(form->database(), QStringLiteral("\\files\\工作表.xls"), workbook);
    if (printOneRecord(form, editor, workbook) == OneRecordPrint::Failed)
        return;
    if (!Shell::instance().openDocument(workbook))
        ui().message(form, QStringLiteral("缺少“") + workbook + QStringLiteral("”文件！"), QStringLiteral("提示"));
    writeLog(form, QStringLiteral("设计本条报表"), editor);
}

void designSetReport(TMainForm* form, TTabulonFrm* editor)
{
    const QString path = form->database().appFile(QStringLiteral("\\") + editor->caption() + QStringLiteral(".fr3"));
    copyTemplateIfMissing(form->database(), QStringLiteral("\\files\\报表.fr3"), path);
    tabulon::report::ReportDesigner designer(path, shownRows(editor), form);
    if (!designer.loadError().isEmpty()) {
        ui().error(form, designer.loadError());
        return;
    }
    ui().showModal(&designer);
    writeLog(form, QStringLiteral("设计集合报表"), editor);
}

} // namespace

void TMainForm::connectPrintCommands()
{
    if (QToolButton* b = toolButton(QStringLiteral("PrintBtn1")))
        connect(b, &QToolButton::clicked, this, &TMainForm::PrintBtn1Click);
    if (QToolButton* b = toolButton(QStringLiteral("BtnPrintPreview")))
        connect(b, &QToolButton::clicked, this, &TMainForm::BtnPrintPreviewClick);
}

void TMainForm::PrintBtn1Click()
{
    TTabulonFrm* editor = this->editor();
    if (!editor || !usableCaption(this, editor->caption()))
        return;
    const QString path = m_dm.appFile(QStringLiteral("\\") + editor->caption() + QStringLiteral(".fr3"));
    if (!QFile::exists(path)) {
        ui().message(this, kDesignFirst, QStringLiteral("提示!"));
        return;
    }
    tabulon::report::ReportTemplate report;
    QString error;
    if (!tabulon::report::loadReportTemplate(path, &report, &error)) {
        ui().error(this, error);
        return;
    }
    // One log row for the preview and one for each print job sent from it; the
    // rows are read and laid out under a progress box that can stop them.
    QPointer<TTabulonFrm> target(editor);
    try {
        WorkProgress progress(this, QStringLiteral("打印"), QStringLiteral("正在读取数据..."));
        const auto step = [&progress](int done, int total) {
            if (total > 0 && progress.total() != total) {
                progress.setLabel(QStringLiteral("正在生成报表..."));
                progress.setTotal(total);
            }
            progress.tick(done);
            return !progress.cancelled();
        };
        tabulon::report::ReportPreviewDialog preview(report, shownRows(editor), {}, this, step);
        if (preview.stopped())
            return;
        progress.finish();
        if (target)
            target->frxReport1AfterPrint();
        connect(&preview, &tabulon::report::ReportPreviewDialog::printed, this, [target] {
            if (target)
                target->frxReport1AfterPrint();
        });
        ui().showModal(&preview);
    } catch (const DbError& e) {
        ui().error(this, e.message());
    }
}

void TMainForm::BtnPrintPreviewClick()
{
    TTabulonFrm* editor = this->editor();
    if (!editor || !usableCaption(this, editor->caption()))
        return;
    const UiServices::Answer answer = ui().message(
        this, QStringLiteral("设计本条数据报表点\"是\"，设计所有数据报表点\"否\"，取消设计任务点\"取消\""),
        QStringLiteral("提示！"), UiServices::Buttons::YesNoCancel, UiServices::Icon::Information);
    if (answer == UiServices::Answer::Yes)
        designThisRecord(this, editor);
    else if (answer == UiServices::Answer::No)
        designSetReport(this, editor);
}
