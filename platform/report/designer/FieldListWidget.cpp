/*
 * A drag-only list of field names: setFields replaces the entries, fields reads them back in list
 * order, and a drag carries the picked name as UTF-8 under kFieldMimeType plus as plain text for
 * any drop target that accepts it.
 */
#include "platform/report/designer/FieldListWidget.h"

#include <QMimeData>

namespace tabulon::report {

FieldListWidget::FieldListWidget(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("FieldList"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setToolTip(QStringLiteral("把字段拖入带区，或双击加入当前带区"));
}

void FieldListWidget::setFields(const QStringList &fields)
{
    clear();
    addItems(fields);
}

QStringList FieldListWidget::fields() const
{
    QStringList result;
    for (int i = 0; i < count(); ++i) result.append(item(i)->text());
    return result;
}

QStringList FieldListWidget::mimeTypes() const
{
    return {QString::fromLatin1(kFieldMimeType)};
}

QMimeData *FieldListWidget::mimeData(const QList<QListWidgetItem *> &items) const
{
    // With single selection only the first item is carried; an empty selection starts no drag
    // data.
    if (items.isEmpty()) return nullptr;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kFieldMimeType), items.first()->text().toUtf8());
    data->setText(items.first()->text());
    return data;
}

} // namespace tabulon::report
