// "导出", "导入" and "汇总" on the open record editor.
#include "TMainForm.h"

#include "app/TDM.h"
#include "app/look/CommonLook.h"
#include "db/DbError.h"
#include "editor/EditorDataSet.h"
#include "editor/EditorStatement.h"
#include "editor/TTabulonFrm.h"
#include "mainwin/gridio/GridExport.h"
#include "mainwin/gridio/GridImport.h"
#include "mainwin/gridio/LastFolder.h"
#include "platform/ui/UiServices.h"
#include "summaries/summary/SummaryStatement.h"
#include "summaries/summary/TTotalFrm.h"

#include <QDir>
#include <QFileInfo>
#include <QToolButton>

void TMainForm::connectExportImportCommands()
{
    // Object name and handler: ExportBtn1 exports, BtnViewIcons imports and BtnViewList opens the
    // summary.
    const QList<std::pair<QString, void (TMainForm::*)()>> commands{
        {QStringLiteral("ExportBtn1"), &TMainForm::ExportBtn1Click},
        {QStringLiteral("BtnViewIcons"), &TMainForm::BtnViewIconsClick},
        {QStringLiteral("BtnViewList"), &TMainForm::BtnViewListClick},
    };
    // A button that toolButton cannot find is skipped.
    for (const auto& [name, handler] : commands)
        if (QToolButton* b = toolButton(name))
            connect(b, &QToolButton::clicked, this, handler);
}

void TMainForm::ExportBtn1Click()
{
    TTabulonFrm* ed = editor();
    // Nothing is exported without an editor, its query and grid, and a statement.
    if (!ed || !ed->ADOQuery1 || !ed->DBGrid1 || ed->ADOQuery1->statement().isEmpty())
        return;
    GridExport::Request r;
    r.database = &m_dm;
    r.grid = ed->DBGrid1;
    r.statement = ed->ADOQuery1->statement();
    r.expectedRows = ed->ADOQuery1->recordCount();
    // 编号 is always exported as an integer. The other types pair FieldNames with FieldTypes by
    // index, up to the shorter list.
    r.fieldTypes.insert(QStringLiteral("编号"), FieldType::Int);
    for (int k = 0; k < ed->FieldNames.size() && k < ed->FieldTypes.size(); ++k)
        r.fieldTypes.insert(ed->FieldNames.at(k), FieldTypes::match(ed->FieldTypes.at(k)));
    r.defaultName = ed->caption();
    r.logWord = QStringLiteral("导出");
    r.logText = ed->caption() + QStringLiteral("表格");
    r.operatorName = m_session.OperatorName;
    // The flash callback may run after the editor is closed; the QPointer then makes it do
    // nothing.
    QPointer<TTabulonFrm> target(ed);
    r.statusFlash = [target](const QString& chosen) {
        if (target)
            target->statusFlash(QStringLiteral("已导出到") + chosen + QStringLiteral("中！"));
    };
    GridExport::run(this, r);
}

void TMainForm::BtnViewIconsClick()
{
    TTabulonFrm* ed = editor();
    if (!ed)
        return;
    // Option.ini in the application folder stores the last import folder under importKey.
    const QString optionIni = m_dm.appFile(QStringLiteral("\\Option.ini"));
    const QString path = ui().openFileName(this, GridImport::dialogTitle(),
                                           LastFolder::read(optionIni, LastFolder::importKey()), GridImport::dialogFilter());
    // An empty path means the file dialog was cancelled; the folder is then not remembered.
    if (path.trimmed().isEmpty())
        return;
    LastFolder::remember(optionIni, LastFolder::importKey(), path);

    // The target lists each field with its matched type, paired by index as in the export.
    TableImport::Target target{m_dm.connectionName(), &m_dm.dialect(), m_session.CurrentTable, {}, m_session.OperatorName};
    for (int k = 0; k < ed->FieldNames.size() && k < ed->FieldTypes.size(); ++k)
        target.fields.append({ed->FieldNames.at(k), FieldTypes::match(ed->FieldTypes.at(k))});
    // Caption, operator and table are copied now because the lambda below captures them by
    // reference and the editor may be destroyed during the import.
    const QString caption = ed->caption();
    const QString operatorName = m_session.OperatorName;
    const QString table = m_session.CurrentTable;
    // The progress box lets events through: the editor may be gone when the import ends.
    QPointer<TTabulonFrm> shown(ed);
    // The log row is written with the rows, so that both are kept or neither.
    const TableImport::Outcome outcome = GridImport::importFile(
        target, path, [&] { m_dm.WriteLog(operatorName, QStringLiteral("导入"), caption + QStringLiteral("表格")); }, this);
    // A cancelled import needs no message.
    if (outcome.status == TableImport::Outcome::Cancelled)
        return;
    if (!outcome.ok()) {
        // A full disk is the database's trouble, not the workbook's.
        const QString heading = outcome.diskFull
                                    ? QStringLiteral("数据没有导入成功，数据库所在的磁盘已满，请腾出空间后再导入！")
                                    : QStringLiteral("数据没有导入成功，请检查Excel电子表格的数据格式是否正确！");
        // The detail from the import follows the heading after a blank line.
        ui().message(this, heading + QStringLiteral("\n\n") + outcome.detail, QStringLiteral("警告"), UiServices::Buttons::Ok,
                     UiServices::Icon::Warning);
        return;
    }
    try {
        // The grid is reloaded only when the editor still exists and is still the open one;
        // otherwise the imported rows wait in the table.
        if (shown && shown->ADOQuery1 && editor() == shown) {
            shown->ADOQuery1->open(EditorStatement::allRows(shown->ColumnList, table));
            // Passing false, false keeps both the edit area and the filter.
            RefreshEditorLayout(false, false);
        }
    } catch (const DbError& e) {
        // The rows are in; only the grid could not show them.
        ui().error(this, e.message());
        return;
    }
    ui().message(this, QStringLiteral("Excel电子表格数据已经导入成功"), QStringLiteral("提示"), UiServices::Buttons::Ok,
                 UiServices::Icon::Information);
}

void TMainForm::BtnViewListClick()
{
    if (!editor())
        return;
    // Without summary items the window could do nothing: say where they are set.
    bool noItems = false;
    // A read failure leaves noItems false, so the window opens and reports the failure itself.
    try {
        noItems = SummaryStatement::readItems(m_dm.connectionName(), m_dm.dialect(), m_session.CurrentTable).isEmpty();
    } catch (const DbError&) {
        // The window reports the failure itself.
    }
    if (noItems) {
        // The editor's caption fills both places in the hint where the table name goes.
        const QString name = editor()->caption();
        ui().message(this,
                     QStringLiteral("表格“%1”还没有汇总项目。\n\n请打开菜单项“4设置汇总项目”（在“系统表格”中）添加一行："
                                    "“表格名称”填 %1，“汇总项目”填按哪个字段汇总，例如“客户”；"
                                    "按几个字段汇总时用英文逗号分开，例如“客户,品名”。")
                         .arg(name),
                     QStringLiteral("提示"), UiServices::Buttons::Ok, UiServices::Icon::Information);
        return;
    }
    TTotalFrm dlg(*this, editor(), this);
    // Styled with the main window's look before it is shown.
    StyleDialog(&dlg, QStringLiteral("汇总统计"), m_look);
    ui().showModal(&dlg);
}
