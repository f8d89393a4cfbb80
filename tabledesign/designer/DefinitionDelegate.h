#pragma once

#include <QStyledItemDelegate>

// Cell editors of the definition grid: the pick list of field types, the
// column widths of the table as the longest text, whole numbers for 编号, and
// the Chinese input method on in 字段名称 only. Return in an editor ends the
// edit and is passed on as returnPressed().
class DefinitionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Longest text a column's table column takes (0: no limit).
    static int maxLength(int column);

signals:
    void returnPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
