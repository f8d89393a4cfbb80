// The toolbar's record commands on the open editor: copy a row into the edit
// area, add, save, delete one row, delete the rows of the last query, refresh.
#include "TMainForm.h"

#include "app/TDM.h"
#include "db/DbError.h"
#include "db/RecordWrites.h"
#include "editor/EditorDataSet.h"
#include "editor/FieldValueText.h"
#include "editor/TTabulonFrm.h"
#include "platform/ui/UiServices.h"

#include <QDateTime>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The open editor, with a filter that waits for a pause in typing applied and
// the text of a grid cell being edited taken into the dataset first.
TTabulonFrm* currentEditor(const TMainForm* form)
{
    TTabulonFrm* e = form->editor();
    if (e) {
        e->flushFilter();
        e->commitGridEdit();
    }
    return e;
}

// The grid's columns: 编号 first, then the visible fields.
QStringList gridColumns(const TTabulonFrm* e)
{
    QStringList columns = e->ADOQuery1->fieldNames();
    if (columns.isEmpty())
        columns = QStringList{QStringLiteral("编号")} + e->FieldNames;
    return columns;
}

FieldType typeOf(const TTabulonFrm* e, const QString& field)
{
    for (int k = 0; k < e->FieldNames.size() && k < e->FieldTypes.size(); ++k)
        if (e->FieldNames.at(k).compare(field, Qt::CaseInsensitive) == 0)
            return FieldTypes::match(e->FieldTypes.at(k));
    return FieldType::Unknown;
}

// The text of each grid column's edit box (but 编号's), with its field's type,
// whether it must have a value and whether it is the password column.
QList<RecordWrites::TypedValue> typedValues(const TTabulonFrm* e, const QStringList& columns, const QString& optionIni)
{
    QList<RecordWrites::TypedValue> values;
    for (int k = 1; k < columns.size(); ++k) {
        const QString& field = columns.at(k);
        const QLineEdit* edit = e->editForField(field);
        const int index = TTabulonFrm::editIndex(edit);
        RecordWrites::TypedValue v{field, typeOf(e, field), edit ? std::optional<QString>(edit->text()) : std::nullopt};
        v.required = index >= 0 && e->FieldRequired.value(index);
        v.password = e->isPasswordField(index);
        if (v.password)
            v.optionIni = optionIni;
        values.append(v);
    }
    return values;
}

// A refused command's fixed message, with what was wrong on a second line.
QString withDetail(const QString& message, const QString& detail)
{
    return detail.isEmpty() ? message : message + '\n' + detail;
}

const QString kTableSuffix = QStringLiteral("表格");

} // namespace

void TMainForm::connectRecordCommands()
{
    const QList<QPair<QString, void (TMainForm::*)()>> handlers{
        {QStringLiteral("FirstRecordBtn"), &TMainForm::FirstRecordBtnClick},
        {QStringLiteral("PreviousRecordBtn1"), &TMainForm::PreviousRecordBtn1Click},
        {QStringLiteral("NextRecordBtn1"), &TMainForm::NextRecordBtn1Click},
        {QStringLiteral("LastRecordBtn1"), &TMainForm::LastRecordBtn1Click},
        {QStringLiteral("EditBtn1"), &TMainForm::EditBtn1Click},
        {QStringLiteral("RecycleBtn1"), &TMainForm::RecycleBtn1Click},
        {QStringLiteral("BtnRecycle"), &TMainForm::BtnRecycleClick},
        {QStringLiteral("SaveBtn1"), &TMainForm::SaveBtn1Click},
        {QStringLiteral("BtnRefresh"), &TMainForm::BtnRefreshClick},
    };
    for (const auto& [name, handler] : handlers)
        if (QToolButton* b = toolButton(name))
            connect(b, &QToolButton::clicked, this, handler);
}

void TMainForm::FirstRecordBtnClick()
{
    if (TTabulonFrm* e = currentEditor(this)) {
        e->ADOQuery1->first();
        e->GridToData();
    }
}

void TMainForm::PreviousRecordBtn1Click()
{
    if (TTabulonFrm* e = currentEditor(this)) {
        e->ADOQuery1->prior();
        e->GridToData();
    }
}

void TMainForm::NextRecordBtn1Click()
{
    if (TTabulonFrm* e = currentEditor(this)) {
        e->ADOQuery1->next();
        e->GridToData();
    }
}

void TMainForm::LastRecordBtn1Click()
{
    if (TTabulonFrm* e = currentEditor(this)) {
        e->ADOQuery1->last();
        e->GridToData();
    }
}

void TMainForm::EditBtn1Click()
{
    TTabulonFrm* e = currentEditor(this);
    if (!e)
        return;
    EditorDataSet* ds = e->ADOQuery1;
    const QStringList columns = gridColumns(e);
    try {
        RecordWrites::insert(m_dm.connectionName(), m_dm.dialect(), m_session.CurrentTable, typedValues(e, columns, m_dm.appFile(QStringLiteral("\\Option.ini"))));
    } catch (const DbError& err) {
        ds->cancel();
        ui().message(this, withDetail(QStringLiteral("数据不合法，没有输入成功,请重新输入!"), err.message()),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    // The edit area now holds the new row's values, not those of a loaded row.
    e->clearLoadedRow();
    afterWrite(QStringLiteral("数据信息添加成功!"), QStringLiteral("添加"),
               QStringLiteral("数据信息已经添加成功，但刷新表格或写操作日志时出错，请不要重复添加!"));
}

// What follows a write that succeeded: the grid read again, the edit area as
// auto-clear says, the status flash and the log row. Where one of these
// fails, the user is told that the write itself was done.
void TMainForm::afterWrite(const QString& done, const QString& logType, const QString& writtenButFailed)
{
    TTabulonFrm* e = editor();
    if (!e)
        return;
    try {
        e->ADOQuery1->reopen();
        RefreshEditorLayout(autoClear(), false);
        e->statusFlash(done);
        m_dm.WriteLog(m_session.OperatorName, logType, e->caption() + kTableSuffix);
    } catch (const DbError& err) {
        ui().message(this, withDetail(writtenButFailed, err.message()), QStringLiteral("提示!"), UiServices::Buttons::Ok);
    }
}

void TMainForm::SaveBtn1Click()
{
    TTabulonFrm* e = currentEditor(this);
    if (!e)
        return;
    EditorDataSet* ds = e->ADOQuery1;
    if (ds->isEditing()) {
        // A cell changed in the grid itself: only that edit is written.
        try {
            ds->post();
        } catch (const DbError& err) {
            ds->cancel();
            ui().error(this, err.message());
        }
        return;
    }
    // The row written is the one whose values the edit area holds, whatever
    // row is selected now.
    const qlonglong key = e->loadedKey();
    if (key <= 0) {
        ui().message(this,
                     withDetail(QStringLiteral("编辑区中没有要修改的数据，没有修改!"),
                                QStringLiteral("请先单击表格中的一行（或按F1-F4）把它复制到编辑区，修改后再保存。")),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    const QStringList columns = gridColumns(e);
    int changed = 0;
    try {
        changed = RecordWrites::updateByKey(m_dm.connectionName(), m_dm.dialect(), m_session.CurrentTable,
                                            columns.value(0), key, typedValues(e, columns, m_dm.appFile(QStringLiteral("\\Option.ini"))), QDateTime::currentDateTime());
    } catch (const DbError& err) {
        ds->cancel();
        ui().message(this, withDetail(QStringLiteral("数据不合法，没有修改成功,请重新修改!"), err.message()),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    if (changed == 0) {
        e->clearLoadedRow();
        ui().message(this,
                     withDetail(QStringLiteral("编号为%1的数据已经不存在，没有修改!").arg(key),
                                QStringLiteral("它可能已被删除，请刷新后重新选择。")),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    afterWrite(QStringLiteral("数据信息修改成功!"), QStringLiteral("修改"),
               QStringLiteral("数据信息已经修改成功，但刷新表格或写操作日志时出错!"));
}

void TMainForm::RecycleBtn1Click()
{
    TTabulonFrm* e = currentEditor(this);
    if (!e || e->ADOQuery1->isEmpty())
        return;
    EditorDataSet* ds = e->ADOQuery1;
    // The totals row of a query (编号 0) is no row of the table.
    const qlonglong key = ds->value(QStringLiteral("编号")).toLongLong();
    if (key <= 0) {
        ui().message(this, QStringLiteral("合计行不是表格中的数据，不能删除!"), QStringLiteral("提示！"),
                     UiServices::Buttons::Ok, UiServices::Icon::Information);
        return;
    }
    if (ui().message(this, QStringLiteral("您确定要删除吗？"), QStringLiteral("提示！"), UiServices::Buttons::OkCancel,
                     UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    QString record;
    const QStringList columns = ds->fieldNames();
    const QList<QVariant> row = ds->currentRow();
    for (int c = 0; c < row.size(); ++c)
        record += '[' + FieldValueText::text(row.at(c), typeOf(e, columns.value(c))) + ']';
    try {
        // The log row comes first; it stays when the delete fails.
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("删除"), e->caption() + kTableSuffix + record);
        ds->deleteCurrent();
        if (e->loadedKey() == key)
            e->clearLoadedRow();
        e->statusFlash(QStringLiteral("数据信息删除成功!"));
    } catch (const DbError& err) {
        ui().error(this, err.message());
    }
}

void TMainForm::BtnRecycleClick()
{
    TTabulonFrm* e = currentEditor(this);
    if (!e)
        return;
    if (m_session.LastQueryCondition.isEmpty()) {
        ui().message(this, QStringLiteral("没有进行查询操作，请查询后，删除查询数据"), QStringLiteral("提示"),
                     UiServices::Buttons::Ok);
        return;
    }
    EditorDataSet* ds = e->ADOQuery1;
    if (ds->isEmpty())
        return;
    const QString failed = QStringLiteral("没有修改成功,请重新删除!");
    int count = 0;
    try {
        // Counted with the condition the delete runs with.
        count = RecordWrites::countSet(m_dm.connectionName(), m_session.CurrentTable, m_session.LastQueryCondition);
    } catch (const DbError& err) {
        ui().message(this, withDetail(failed, err.message()), QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    if (ui().message(this,
                     withDetail(QStringLiteral("您确定要删除这些数据吗？"), QStringLiteral("共有%1条数据将被删除。").arg(count)),
                     QStringLiteral("提示！"), UiServices::Buttons::OkCancel, UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    try {
        RecordWrites::deleteSet(m_dm.connectionName(), m_session.CurrentTable, m_session.LastQueryCondition);
    } catch (const DbError& err) {
        ds->cancel();
        ui().message(this, withDetail(failed, err.message()), QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    afterWrite(QStringLiteral("数据信息删除成功!"), QStringLiteral("删除集"),
               QStringLiteral("数据信息已经删除成功，但刷新表格或写操作日志时出错!"));
}

void TMainForm::BtnRefreshClick()
{
    if (currentEditor(this))
        RefreshEditorLayout(true, true);
}
