#pragma once
// One band in the designer: a caption strip above the band's area; its items are children.
// The lower edge can be dragged to change the band's height; fields may be dropped into it.

#include "platform/report/ReportTemplate.h"

#include <QGraphicsItem>

namespace tabulon::report {

class DesignItem;

class BandArea : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };
    static constexpr double kCaptionHeight = 5;   // mm

    BandArea(const ReportBand &band, double width);

    // The band with its items, in the order they are stacked.
    ReportBand band() const;
    const ReportBand &settings() const { return m_band; }
    void setSettings(const ReportBand &band);   // everything but the items
    QList<DesignItem *> designItems() const;
    QString caption() const;

    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_band.height; }
    void setHeight(double height);

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent *event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent *event) override;
    void dropEvent(QGraphicsSceneDragDropEvent *event) override;

private:
    bool onLowerEdge(const QPointF &pos) const;

    ReportBand m_band;   // items live in the children
    double m_width;
    bool m_resizing = false;
};

} // namespace tabulon::report
