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
#include "platform/ui/WaitNotice.h"

#include <QDateTime>
#include <QLineEdit>
#include <QToolButton>
#include <functional>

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

// A write refused because another program holds the database: said plainly, nothing was written.
const QString kBusy = QStringLiteral("数据库正被其他程序写入，等待后仍未完成，没有写入任何数据，请稍后再试!");

QString otherName(const QString& other)
{
    return other.isEmpty() ? QStringLiteral("其他用户") : other;
}

// The question when the row changed after the operator loaded it: both
// versions of each column that differs, and the three answers.
UiServices::Answer askAboutOtherChange(TMainForm* form, const TTabulonFrm* e, qlonglong key,
                                       const RowGuard::Loaded& mine, const QList<QVariant>& theirs,
                                       const QString& other, bool deleting)
{
    QStringList lines{QStringLiteral("编号为%1的数据在您读取之后已被%2修改：").arg(key).arg(otherName(other))};
    for (int c = 1; c < mine.columns.size(); ++c) {
        const QString& column = mine.columns.at(c);
        const FieldType type = typeOf(e, column);
        const QString a = FieldValueText::text(mine.values.value(c), type);
        const QString b = FieldValueText::text(theirs.value(c), type);
        lines << QStringLiteral("%1：您的“%2”，%3的“%4”%5")
                     .arg(column, a, otherName(other), b, a == b ? QString() : QStringLiteral("  ←"));
    }
    if (deleting)
        lines << QString() << QStringLiteral("是：仍然删除") << QStringLiteral("否：不删除，显示%1的数据").arg(otherName(other))
              << QStringLiteral("取消：不删除");
    else
        lines << QString() << QStringLiteral("是：用您的数据覆盖") << QStringLiteral("否：采用%1的数据，不保存").arg(otherName(other))
              << QStringLiteral("取消：不保存");
    return ui().message(form, lines.join('\n'), QStringLiteral("数据已被修改"), UiServices::Buttons::YesNoCancel,
                        UiServices::Icon::Warning);
}

// The values the operator's save would write, in the loaded row's columns
// (编号 and the columns without a box as loaded).
RowGuard::Loaded typedVersion(const RowGuard::Loaded& loaded, const QList<RecordWrites::TypedValue>& typed)
{
    RowGuard::Loaded mine = loaded;
    for (const RecordWrites::TypedValue& v : typed) {
        const int c = mine.columns.indexOf(v.column);
        if (c >= 0 && v.text && !v.password)
            mine.values[c] = *v.text;
    }
    return mine;
}

// A guarded write, asked about for as long as the row changed under it: the
// question shows `shown(expected)` (the operator's version) against the row
// now. 是 writes over the version shown (a third change asks again); 否 and
// 取消 end it with nothing written. DbError passes to the caller.
struct GuardedAnswer {
    RecordWrites::GuardedWrite result;
    UiServices::Answer answer = UiServices::Answer::Yes;
    QString overwritten;   // the operator whose change was written over
    bool declined() const { return !result.written && result.state == RowGuard::State::Changed; }
};

GuardedAnswer writeGuarded(TMainForm* form, const TTabulonFrm* e, qlonglong key, RowGuard::Loaded expected,
                           bool deleting, const std::function<RowGuard::Loaded(const RowGuard::Loaded&)>& shown,
                           const std::function<RecordWrites::GuardedWrite(const RowGuard::Loaded&)>& write)
{
    GuardedAnswer out;
    for (;;) {
        out.result = write(expected);
        if (out.result.state != RowGuard::State::Changed || out.result.written)
            return out;
        out.answer = askAboutOtherChange(form, e, key, shown(expected), out.result.current, out.result.otherOperator,
                                         deleting);
        if (out.answer != UiServices::Answer::Yes)
            return out;
        // Written over the version shown, and only that one.
        expected.values = out.result.current;
        out.overwritten = otherName(out.result.otherOperator);
    }
}

// A save of a row that is no longer there: nothing was written.
void saveOfAGoneRow(QWidget* form, qlonglong key)
{
    ui().message(form,
                 withDetail(QStringLiteral("编号为%1的数据已经不存在，没有修改!").arg(key),
                            QStringLiteral("它可能已被删除，请刷新后重新选择。")),
                 QStringLiteral("提示!"), UiServices::Buttons::Ok);
}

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
        // A cell changed in the grid itself: only that edit is written, and
        // only over the row as the grid showed it.
        const qlonglong key = ds->value(QStringLiteral("编号")).toLongLong();
        GuardedAnswer g;
        try {
            g = writeGuarded(this, e, key, ds->loadedRow(), false,
                             [ds](const RowGuard::Loaded& row) { return ds->withPending(row); },
                             [ds](const RowGuard::Loaded& row) { return ds->post(row); });
        } catch (const DbError& err) {
            ds->cancel();
            ui().error(this, err.busy() ? withDetail(kBusy, err.message()) : err.message());
            return;
        }
        if (g.declined()) {
            if (g.answer == UiServices::Answer::No) {
                ds->takeVersion(g.result.current);
                e->statusFlash(QStringLiteral("已采用%1的数据，没有保存!").arg(otherName(g.result.otherOperator)));
            }
            return;
        }
        if (!g.result.written) {
            ds->cancel();
            saveOfAGoneRow(this, key);
            return;
        }
        if (!g.overwritten.isEmpty())
            logOverwrite(QStringLiteral("覆盖修改"), key, g.overwritten);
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
    const QList<RecordWrites::TypedValue> typed = typedValues(e, columns, m_dm.appFile(QStringLiteral("\\Option.ini")));
    GuardedAnswer g;
    try {
        g = writeGuarded(this, e, key, e->loadedRow(), false,
                         [&typed](const RowGuard::Loaded& row) { return typedVersion(row, typed); },
                         [&](const RowGuard::Loaded& row) {
                             return RecordWrites::saveLoaded(m_dm.connectionName(), m_dm.dialect(),
                                                             m_session.CurrentTable, key, typed,
                                                             QDateTime::currentDateTime(), row,
                                                             m_session.OperatorName, false);
                         });
    } catch (const DbError& err) {
        ds->cancel();
        ui().message(this,
                     withDetail(err.busy() ? kBusy : QStringLiteral("数据不合法，没有修改成功,请重新修改!"), err.message()),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok);
        return;
    }
    const RecordWrites::GuardedWrite& result = g.result;
    if (g.declined()) {
        if (g.answer == UiServices::Answer::No) {
            // The other's version into the edit area; nothing is written.
            e->loadVersion(result.current);
            e->ADOQuery1->reopen();
            e->statusFlash(QStringLiteral("已采用%1的数据，没有保存!").arg(otherName(result.otherOperator)));
        }
        return;
    }
    if (!result.written) {
        e->clearLoadedRow();
        saveOfAGoneRow(this, key);
        return;
    }
    afterWrite(QStringLiteral("数据信息修改成功!"), QStringLiteral("修改"),
               QStringLiteral("数据信息已经修改成功，但刷新表格或写操作日志时出错!"));
    if (!g.overwritten.isEmpty())
        logOverwrite(QStringLiteral("覆盖修改"), key, g.overwritten);
}

// The operation log names both operators when one writes over the other's change.
void TMainForm::logOverwrite(const QString& type, qlonglong key, const QString& other)
{
    TTabulonFrm* e = editor();
    try {
        m_dm.WriteLog(m_session.OperatorName, type,
                      QStringLiteral("%1%2编号%3：%4覆盖了%5的修改")
                          .arg(e ? e->caption() : m_session.CurrentTable, kTableSuffix)
                          .arg(key)
                          .arg(m_session.OperatorName, other));
    } catch (const DbError& err) {
        ui().message(this, withDetail(QStringLiteral("数据已经写入，但写操作日志时出错!"), err.message()),
                     QStringLiteral("提示!"), UiServices::Buttons::Ok);
    }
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
    GuardedAnswer g;
    try {
        // The log row comes first; it stays when the delete fails.
        m_dm.WriteLog(m_session.OperatorName, QStringLiteral("删除"), e->caption() + kTableSuffix + record);
        g = writeGuarded(this, e, key, ds->loadedRow(), true, [](const RowGuard::Loaded& row) { return row; },
                         [&](const RowGuard::Loaded& row) {
                             return RecordWrites::deleteLoaded(m_dm.connectionName(), m_dm.dialect(),
                                                               m_session.CurrentTable, key, row,
                                                               m_session.OperatorName, false);
                         });
        const RecordWrites::GuardedWrite& result = g.result;
        if (g.declined()) {
            if (g.answer == UiServices::Answer::No) {
                ds->reopen();
                e->statusFlash(QStringLiteral("已采用%1的数据，没有删除!").arg(otherName(result.otherOperator)));
            }
            return;
        }
        ds->dropCurrent();
        if (e->loadedKey() == key)
            e->clearLoadedRow();
        if (!result.written) {
            ui().message(this, QStringLiteral("编号为%1的数据已经不存在，它可能已被其他用户删除。").arg(key),
                         QStringLiteral("提示!"), UiServices::Buttons::Ok);
            return;
        }
        e->statusFlash(QStringLiteral("数据信息删除成功!"));
    } catch (const DbError& err) {
        ui().error(this, err.busy() ? withDetail(kBusy, err.message()) : err.message());
        return;
    }
    if (!g.overwritten.isEmpty())
        logOverwrite(QStringLiteral("覆盖删除"), key, g.overwritten);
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
        // One statement for any number of rows, kept in the undo journal first: on a large set
        // it runs for seconds, so the window says what it is doing.
        const WaitNotice busy(this, QStringLiteral("正在删除%1条数据，请稍候……").arg(count));
        RecordWrites::deleteSet(m_dm.connectionName(), m_dm.dialect(), m_session.CurrentTable,
                                m_session.LastQueryCondition, m_session.OperatorName);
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
