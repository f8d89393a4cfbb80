/*
 * Wraps a ReportItem as a child of a BandArea. It is drawn through paintReportItem at 10 units per
 * mm, moved with snapping and clamping inside the band, and resized from a handle at the lower
 * right while selected. Each position or size change is written back into m_item, and changed()
 * then reports it to the DesignerScene. Image data is decoded once per setItem into m_image.
 */
#include "platform/report/designer/DesignItem.h"

#include "platform/report/ReportPainter.h"
#include "platform/report/designer/BandArea.h"
#include "platform/report/designer/DesignerScene.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace tabulon::report {

namespace {

// Positions and sizes snap to this step.
constexpr double kGrid = 0.5;          // mm
// The resize handle is a square of this size centred on the lower right corner.
constexpr double kHandle = 1.6;        // mm
constexpr double kPaintPixelsPerMm = 10;

} // namespace

DesignItem::DesignItem(const ReportItem &item, BandArea *band) : QGraphicsItem(band)
{
    // ItemSendsGeometryChanges is what routes position changes through itemChange.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges | ItemIsFocusable);
    setAcceptHoverEvents(true);
    setItem(item);
}

void DesignItem::setItem(const ReportItem &item)
{
    prepareGeometryChange();
    m_item = item;
    // Decoding here rather than in paint does it once per update. The result is null for non-image
    // kinds and undecodable data.
    m_image = item.kind == ItemKind::Image ? QImage::fromData(item.imageData) : QImage();
    // setPos passes through itemChange. If the position gets snapped or clamped, the write-back
    // there updates m_item and notifies.
    setPos(item.x, item.y);
    update();
}

BandArea *DesignItem::band() const
{
    // The constructor makes the BandArea the parent, which this cast relies on.
    return static_cast<BandArea *>(parentItem());
}

double DesignItem::snap(double mm)
{
    // For example, 3.3 / 0.5 = 6.6, which rounds to 7 and gives 3.5.
    return std::round(mm / kGrid) * kGrid;
}

QString DesignItem::designText() const
{
    switch (m_item.kind) {
    case ItemKind::Text: return m_item.text;
    case ItemKind::Field: return QStringLiteral("[%1]").arg(m_item.field);
    case ItemKind::Sum: return QStringLiteral("合计[%1]").arg(m_item.field);
    case ItemKind::Count:
        return m_item.field.isEmpty() ? QStringLiteral("计数") : QStringLiteral("计数[%1]").arg(m_item.field);
    case ItemKind::Line:
    case ItemKind::Rectangle:
    case ItemKind::Image:
        break;
    }
    return {};
}

QRectF DesignItem::boundingRect() const
{
    // A little room around so that thin lines can be caught and the handle drawn.
    return QRectF(0, 0, m_item.width, m_item.height).adjusted(-1, -1, 1, 1);
}

QRectF DesignItem::handleRect() const
{
    // Half the handle overhangs the item by 0.8 mm, which the 1 mm margin in boundingRect covers.
    return QRectF(m_item.width - kHandle / 2, m_item.height - kHandle / 2, kHandle, kHandle);
}

void DesignItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF rect(0, 0, m_item.width, m_item.height);
    painter->save();
    // Painting in 10 units per mm hands paintReportItem pixel sizes.
    painter->scale(1 / kPaintPixelsPerMm, 1 / kPaintPixelsPerMm);
    const PaintScale scale {kPaintPixelsPerMm};
    const QRectF pixels(0, 0, scale.px(rect.width()), scale.px(rect.height()));
    paintReportItem(*painter, m_item, pixels, designText(), m_image, scale);
    // An image item with no decodable data gets a dashed placeholder box.
    if (m_item.kind == ItemKind::Image && m_image.isNull()) {
        painter->setPen(QPen(Qt::gray, 0, Qt::DashLine));
        painter->drawRect(pixels);
        painter->drawText(pixels, Qt::AlignCenter, QStringLiteral("图片"));
    }
    painter->restore();

    painter->save();
    // Outlines are drawn in mm after the restore, with cosmetic pens.
    if (option->state & QStyle::State_Selected) {
        painter->setPen(QPen(QColor(0, 90, 220), 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
        painter->setBrush(QColor(0, 90, 220));
        painter->drawRect(handleRect());
    } else if (m_item.isTextual() && !m_item.border) {
        painter->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
        painter->drawRect(rect);
    }
    painter->restore();
}

QVariant DesignItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange && band()) {
        QPointF p = value.toPointF();
        // An item wider than the band is pinned to 0. Band width 190 and item width 50 allow x in
        // [0,140], so a proposed 150.2 snaps to 150 and clamps to 140.
        const double maxX = std::max(0.0, band()->width() - m_item.width);
        const double maxY = std::max(0.0, band()->height() - m_item.height);
        p.setX(std::clamp(snap(p.x()), 0.0, maxX));
        p.setY(std::clamp(snap(p.y()), 0.0, maxY));
        return p;
    }
    if (change == ItemPositionHasChanged) {
        const QPointF p = value.toPointF();
        // Only real moves are written back and notified.
        if (p.x() != m_item.x || p.y() != m_item.y) {
            m_item.x = p.x();
            m_item.y = p.y();
            changed();
        }
    }
    return QGraphicsItem::itemChange(change, value);
}

void DesignItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Resizing starts only on an already selected item, when the press lands on its handle.
    if (isSelected() && event->button() == Qt::LeftButton && handleRect().contains(event->pos())) {
        m_resizing = true;
        event->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void DesignItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_resizing) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    prepareGeometryChange();
    const bool isLine = m_item.kind == ItemKind::Line;
    // The cursor position in item coordinates becomes the size. Lines may shrink to 0 so they can
    // be flat; other kinds keep at least 1 mm. For a line, a cursor at (20.3, 0.2) gives 20.5 by
    // 0.
    m_item.width = std::max(isLine ? 0.0 : 1.0, snap(event->pos().x()));
    m_item.height = std::max(isLine ? 0.0 : 1.0, snap(event->pos().y()));
    update();
    changed();
}

void DesignItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    m_resizing = false;
    QGraphicsItem::mouseReleaseEvent(event);
}

void DesignItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // The cursor shows diagonal resize over the handle and move everywhere else.
    setCursor(isSelected() && handleRect().contains(event->pos()) ? Qt::SizeFDiagCursor
                                                                    : Qt::SizeAllCursor);
    QGraphicsItem::hoverMoveEvent(event);
}

void DesignItem::changed()
{
    // Outside a DesignerScene, changes go unreported.
    if (auto *designer = qobject_cast<DesignerScene *>(scene())) {
        designer->notifyItemChanged(this);
    }
}

} // namespace tabulon::report
