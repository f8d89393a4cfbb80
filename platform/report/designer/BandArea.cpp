/*
 * Shows one report band as a graphics item. The caption strip is drawn above y=0, the band area
 * runs from 0 to its height, and design items are child items. m_band holds the band's settings
 * without its items; band() rebuilds the item list from the children. Dragging the lower edge sets
 * the height on a snapped grid and notifies the DesignerScene. Dropped field names are forwarded
 * to DesignerScene::addFieldItem.
 */
#include "platform/report/designer/BandArea.h"

#include "platform/report/designer/DesignItem.h"
#include "platform/report/designer/DesignerScene.h"
#include "platform/report/designer/FieldListWidget.h"

#include <QCursor>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace tabulon::report {

namespace {

// The grab zone is 1 mm in total, so it reaches 0.5 mm above and 0.5 mm below the edge.
constexpr double kEdge = 1.0;   // mm around the lower edge that grabs it

} // namespace

BandArea::BandArea(const ReportBand &band, double width) : m_width(width)
{
    // Bands are selectable but not movable; only their height changes.
    setFlags(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
    setSettings(band);
}

void BandArea::setSettings(const ReportBand &band)
{
    // boundingRect depends on the height, so the scene must be told before m_band changes.
    prepareGeometryChange();
    m_band = band;
    // Items are dropped here so that children are their only home; a band passed in with items
    // gets no children from this call.
    m_band.items.clear();
    update();
}

ReportBand BandArea::band() const
{
    ReportBand result = m_band;
    for (const DesignItem *item : designItems()) {
        result.items.append(item->item());
    }
    return result;
}

QList<DesignItem *> BandArea::designItems() const
{
    QList<DesignItem *> items;
    // Children of any other item type are skipped.
    for (QGraphicsItem *child : childItems()) {   // in stacking order
        if (child->type() == DesignItem::Type) items.append(static_cast<DesignItem *>(child));
    }
    return items;
}

QString BandArea::caption() const
{
    QString text = bandKindCaption(m_band.kind);
    if (!m_band.groupField.isEmpty()) text += QStringLiteral("：") + m_band.groupField;
    return text;
}

void BandArea::setWidth(double width)
{
    prepareGeometryChange();
    m_width = width;
}

void BandArea::setHeight(double height)
{
    prepareGeometryChange();
    m_band.height = std::max(0.0, height);
}

QRectF BandArea::boundingRect() const
{
    // The extra kEdge/2 keeps the half of the grab zone below the band inside the item. For
    // example, width 190 and height 20 give a rect from y=-5 to y=20.5.
    return QRectF(0, -kCaptionHeight, m_width, kCaptionHeight + m_band.height + kEdge / 2);
}

void BandArea::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const bool selected = option->state & QStyle::State_Selected;
    const QRectF captionRect(0, -kCaptionHeight, m_width, kCaptionHeight);
    painter->fillRect(captionRect, selected ? QColor(170, 200, 240) : QColor(225, 225, 225));
    painter->save();
    // Captions are drawn at a fixed screen size: 12 px at 96 dpi.
    painter->scale(0.1, 0.1);
    QFont font;
    font.setPixelSize(32);
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(QRectF(captionRect.x() * 10 + 10, captionRect.y() * 10,
                             captionRect.width() * 10, captionRect.height() * 10),
                      Qt::AlignLeft | Qt::AlignVCenter, caption());
    painter->restore();

    const QRectF area(0, 0, m_width, m_band.height);
    painter->fillRect(area, Qt::white);
    // A pen width of 0 is cosmetic, so the border stays one pixel wide at any zoom.
    painter->setPen(QPen(selected ? QColor(0, 90, 220) : QColor(160, 160, 160), 0));
    painter->drawRect(area);
}

bool BandArea::onLowerEdge(const QPointF &pos) const
{
    return std::abs(pos.y() - m_band.height) <= kEdge / 2;
}

void BandArea::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(onLowerEdge(event->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    QGraphicsItem::hoverMoveEvent(event);
}

void BandArea::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting the press claims the mouse grab, so later moves come here with m_resizing set
    // until release.
    if (event->button() == Qt::LeftButton && onLowerEdge(event->pos())) {
        m_resizing = true;
        event->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void BandArea::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_resizing) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    // Positions are in band coordinates, so y is the new height directly. It is clamped at 0 and
    // snapped, so y=12.3 gives 12.5. The scene is told after every step.
    setHeight(DesignItem::snap(std::max(0.0, event->pos().y())));
    if (auto *designer = qobject_cast<DesignerScene *>(scene())) {
        designer->notifyBandChanged(this);
    }
}

void BandArea::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_resizing = false;
    QGraphicsItem::mouseReleaseEvent(event);
}

void BandArea::dragEnterEvent(QGraphicsSceneDragDropEvent *event)
{
    // Only drags carrying a field name are accepted.
    event->setAccepted(event->mimeData()->hasFormat(QString::fromLatin1(kFieldMimeType)));
}

void BandArea::dragMoveEvent(QGraphicsSceneDragDropEvent *event)
{
    // Drops over the caption strip (y<0) are refused.
    event->setAccepted(event->mimeData()->hasFormat(QString::fromLatin1(kFieldMimeType))
                       && event->pos().y() >= 0);
}

void BandArea::dropEvent(QGraphicsSceneDragDropEvent *event)
{
    // The payload is the field name in UTF-8. An empty name or a scene that is not a DesignerScene
    // ignores the drop.
    const QString field = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kFieldMimeType)));
    auto *designer = qobject_cast<DesignerScene *>(scene());
    if (field.isEmpty() || !designer) {
        event->ignore();
        return;
    }
    // The drop position is in band coordinates.
    designer->addFieldItem(this, field, event->pos());
    event->acceptProposedAction();
}

} // namespace tabulon::report
