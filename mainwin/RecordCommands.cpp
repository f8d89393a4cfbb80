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

// The text of each grid column's edit box (but 编号's), with its field's type.
QList<RecordWrites::TypedValue> typedValues(const TTabulonFrm* e, const QStringList& columns)
{
    QList<RecordWrites::TypedValue> values;
    for (int k = 1; k < columns.size(); ++k) {
        const QString& field = columns.at(k);
        const QLineEdit* edit = e->editForField(field);
        values.append({field, typeOf(e, field), edit ? std::optional<QString>(edit->text()) : std::nullopt});
    }
    return values;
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
        RecordWrites::insert(m_dm.connectionName(), m_dm.dialect(), m_session.CurrentTable, typedValues(e, columns));
        ds->reopen();
        RefreshEditorLayout(autoClear(), false);
        e->statusFlash(QStringLiteral("数据信息添加成功!"));
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("添加"), e->caption() + kTableSuffix);
    } catch (const DbError&) {
        ds->cancel();
        ui().message(this, QStringLiteral("数据不合法，没有输入成功,请重新输入!"), QStringLiteral("提示!"), UiServices::Buttons::Ok);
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
    const QStringList columns = gridColumns(e);
    const qlonglong key = ds->isEmpty() ? 0 : ds->value(0).toLongLong();
    try {
        RecordWrites::updateByKey(m_dm.connectionName(), m_dm.dialect(), m_session.CurrentTable, columns.value(0), key,
                                  typedValues(e, columns), QDateTime::currentDateTime());
        ds->reopen();
        RefreshEditorLayout(autoClear(), false);
        e->statusFlash(QStringLiteral("数据信息修改成功!"));
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("修改"), e->caption() + kTableSuffix);
    } catch (const DbError&) {
        ds->cancel();
        ui().message(this, QStringLiteral("数据不合法，没有修改成功,请重新修改!"), QStringLiteral("提示!"), UiServices::Buttons::Ok);
    }
}

void TMainForm::RecycleBtn1Click()
{
    TTabulonFrm* e = currentEditor(this);
    if (!e || e->ADOQuery1->isEmpty())
        return;
    EditorDataSet* ds = e->ADOQuery1;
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
    if (ui().message(this, QStringLiteral("您确定要删除这些数据吗？"), QStringLiteral("提示！"),
                     UiServices::Buttons::OkCancel, UiServices::Icon::Information)
        != UiServices::Answer::Ok)
        return;
    try {
        RecordWrites::deleteSet(m_dm.connectionName(), m_session.CurrentTable, m_session.LastQueryCondition);
        ds->reopen();
        RefreshEditorLayout(autoClear(), false);
        e->statusFlash(QStringLiteral("数据信息删除成功!"));
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("删除集"), e->caption() + kTableSuffix);
    } catch (const DbError&) {
        ds->cancel();
        ui().message(this, QStringLiteral("没有修改成功,请重新删除!"), QStringLiteral("提示!"), UiServices::Buttons::Ok);
    }
}

void TMainForm::BtnRefreshClick()
{
    if (currentEditor(this))
        RefreshEditorLayout(true, true);
}
