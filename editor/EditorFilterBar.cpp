// The record editor's filter bar, the grid's layout from ParaQry.ini and the
// editor's part of the layout refresh.
#include "TTabulonFrm.h"

#include "EditorDataSet.h"
#include "FilterStatement.h"
#include "GridLayout.h"
#include "app/TDM.h"
#include "db/DbError.h"
#include "editor/pickers/TWordFrm.h"
#include "app/host/AppHost.h"
#include "platform/TextUtil.h"
#include "platform/ui/UiServices.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

void TTabulonFrm::filterValueChanged()
{
    if (m_valueTyped) {
        // Typing: wait for a pause, then show the result of the latest text.
        m_valueTyped = false;
        m_filterTimer->start();
        return;
    }
    RzComboBox1Change();
}

bool TTabulonFrm::filterPending() const
{
    return m_filterTimer->isActive();
}

void TTabulonFrm::flushFilter()
{
    if (m_filterTimer->isActive())
        RzComboBox1Change();
}

void TTabulonFrm::RzComboBox1Change()
{
    m_filterTimer->stop();
    if (!m_built)
        return;
    const QString field = RzComboBox1->currentText().trimmed();
    const QString op = RzComboBox2->currentText().trimmed();
    QString value = Edit1->text().trimmed();
    if (!value.isEmpty() && op != QStringLiteral("约等于")) {
        // The value as the engine stores the field's type (Booleans, dates), so that
        // a comparison means the same on every engine. A value the type cannot
        // take (a date typed halfway) is named in the status line; the grid stays.
        const int k = FieldNames.indexOf(field);
        const InputValue in = m_host.database().dialect().convertInput(
            k >= 0 && k < FieldTypes.size() ? FieldTypes::match(FieldTypes.at(k)) : FieldType::Unknown, value);
        if (!in.ok) {
            statusFlash(in.error);
            return;
        }
        value = in.value.toString();
    }
    const QString table = m_host.session().CurrentTable;
    if (!TextUtil::isPlainIdentifier(table, true)) {
        ui().error(this, QStringLiteral("表格名称“%1”不能用于查询").arg(table));
        return;
    }
    const QString statement = FilterStatement::build(ColumnList, table, field, op, value, &m_host.database().dialect());
    // A step that gives the statement the grid already shows (a field or an
    // operator chosen while the value is empty) cannot change the result.
    const bool unchanged =
        ADOQuery1->isOpen() && statement == ADOQuery1->statement() && ADOQuery1->lastReadError().isEmpty();
    if (!unchanged) {
        try {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ADOQuery1->open(statement);
            QApplication::restoreOverrideCursor();
        } catch (const DbError& e) {
            QApplication::restoreOverrideCursor();
            ui().error(this, e.message());
            return;
        }
    }
    // The grid shows its first rows at once; the count follows when the engine has it.
    if (ADOQuery1->isCountKnown())
        statusFlash(QStringLiteral("有") + QString::number(ADOQuery1->recordCount()) + QStringLiteral("条符合"));
    else
        m_countFlashPending = true;
    refreshLayout(false, false);
    m_host.session().LastQueryCondition.clear();
}

void TTabulonFrm::Edit1DblClick()
{
    const QString field = RzComboBox1->currentText().trimmed();
    // "全部显示" names no column.
    if (field.isEmpty() || field == QStringLiteral("全部显示"))
        return;
    TWordFrm picker(m_host.database(), this);
    picker.Field = field;
    picker.Value = Edit1->text();
    picker.Table = m_host.session().CurrentTable;
    ui().showModal(&picker);
    Edit1->setText(picker.Value);
    Edit1->setCursorPosition(qMin(100, int(Edit1->text().size())));
}

void TTabulonFrm::N1Click()
{
    QString error;
    if (!GridLayout::save(DBGrid1, m_host.database().appFile(QStringLiteral("\\ParaQry.ini")), m_caption, &error)) {
        ui().error(this, error);
        return;
    }
    ui().message(this, QStringLiteral("恭喜您,您的表格格式设置成功"), QStringLiteral("提示"), UiServices::Buttons::Ok);
}

void TTabulonFrm::refreshLayout(bool clearEdits, bool resetFilter)
{
    if (resetFilter) {
        // Emptying a value box that held text is a change: the filter runs and shows
        // every row (unless the caller holds the box's signals). Typing waiting for
        // its pause is dropped with the text.
        m_filterTimer->stop();
        m_valueTyped = false;
        Edit1->clear();
        RzComboBox1->setFocus();
        const QSignalBlocker b1(RzComboBox1);
        const QSignalBlocker b2(RzComboBox2);
        RzComboBox1->setCurrentIndex(-1);
        RzComboBox2->setCurrentIndex(-1);
    }
    if (clearEdits)
        for (QLineEdit* edit : FieldEdits)
            if (edit)
                edit->clear();
    // The stamps show when the grid holds all columns (the one-record print).
    QHash<QString, FieldType> types{{QStringLiteral("创建日期"), FieldType::DateTime},
                                    {QStringLiteral("修改日期"), FieldType::DateTime}};
    for (int k = 0; k < FieldNames.size() && k < FieldTypes.size(); ++k)
        types.insert(FieldNames.at(k), FieldTypes::match(FieldTypes.at(k)));
    GridLayout::apply(DBGrid1, m_host.database().appFile(QStringLiteral("\\ParaQry.ini")), m_caption, types);
}
