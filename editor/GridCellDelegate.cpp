/*
 * Edits grid cells in a frameless line edit that starts from the model's EditTextRole text. The
 * typed text goes back through setData under EditRole, and the model converts it.
 */
#include "GridCellDelegate.h"

#include "EditorGridModel.h"

#include <QLineEdit>

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    return edit;
}

void GridCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(index.data(EditorGridModel::EditTextRole).toString());
}

void GridCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}
