#pragma once

#include <QStyledItemDelegate>

// The grid column of the password column: a stored digest is shown as a mask,
// never as text, and the cell cannot be typed into (a typed password goes
// through the edit area, which stores its digest).
class MaskedCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QString mask() { return QStringLiteral("******"); }

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
