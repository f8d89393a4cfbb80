/*
 * Shows a password column as a fixed mask and gives its cells no editor.
 */
#include "MaskedCellDelegate.h"

QString MaskedCellDelegate::displayText(const QVariant& value, const QLocale&) const
{
    // NULL or empty values show blank, so a row without a password reads differently from one with
    // a password.
    return value.isNull() || value.toString().isEmpty() ? QString() : mask();
}

QWidget* MaskedCellDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // A null editor means the view opens no editor for these cells.
    return nullptr;
}
