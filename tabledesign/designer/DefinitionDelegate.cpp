/*
 * Builds and fills the cell editors of the definition grid. createEditor gives the type column an
 * editable combo box of designer type names. Every other column gets the base class's editor:
 * where that is a line edit, it is capped at maxLength, and 编号 accepts only whole numbers.
 * setEditorData and setModelData move plain text both ways and leave conversion to the model's
 * setData. The event filter turns Return or Enter into commit, close and returnPressed, in that
 * order.
 */
#include "DefinitionDelegate.h"

#include "DefinitionModel.h"
#include "db/FieldDef.h"

#include <QComboBox>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Turns the input method on or off for one widget. The combo box and its inner line edit are set
// separately because the typing goes to the line edit.
void setInputMethod(QWidget* w, bool chinese)
{
    w->setAttribute(Qt::WA_InputMethodEnabled, chinese);
}

} // namespace

int DefinitionDelegate::maxLength(int column)
{
    // Example: 字段宽度 allows 5 characters. 编号 and the flag columns fall to 0, which createEditor
    // takes as no cap.
    switch (column) {
    case DefinitionModel::Name: return 20;
    case DefinitionModel::Type: return 12;
    case DefinitionModel::Width:
    case DefinitionModel::Decimals: return 5;
    case DefinitionModel::Formula: return 30;
    default: return 0;
    }
}

QWidget* DefinitionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    const int column = index.column();
    if (column == DefinitionModel::Type) {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("TypePickList"));
        // Editable with NoInsert: any typed text can be committed, but it is never added to the
        // list of choices.
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(FieldTypes::designerNames());
        box->lineEdit()->setMaxLength(maxLength(column));
        setInputMethod(box, false);
        setInputMethod(box->lineEdit(), false);
        // Key presses land in the inner line edit, so that widget is filtered directly. The
        // const_cast is needed because createEditor is const and installEventFilter takes a
        // non-const object.
        box->lineEdit()->installEventFilter(const_cast<DefinitionDelegate*>(this));
        return box;
    }
    QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (maxLength(column) > 0)
            edit->setMaxLength(maxLength(column));
        if (column == DefinitionModel::No)
            edit->setValidator(new QIntValidator(edit));
    }
    // Only 字段名称 keeps the input method on; every other editor has it switched off.
    if (w)
        setInputMethod(w, column == DefinitionModel::Name);
    return w;
}

void DefinitionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentText(index.data(Qt::EditRole).toString());
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(index.data(Qt::EditRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DefinitionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        model->setData(index, box->currentText(), Qt::EditRole);
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool DefinitionDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWidget* editor = qobject_cast<QWidget*>(watched);
            // When the key came from the combo's line edit, the combo is the editor that commit
            // and close must name.
            if (editor && qobject_cast<QComboBox*>(editor->parentWidget()))
                editor = editor->parentWidget();
            if (editor) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                emit returnPressed();
                // Returning true consumes the key, so the editor sees no Return of its own.
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
