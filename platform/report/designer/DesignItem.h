#pragma once
// One report item in the designer: movable, and resizable from its lower right corner.

#include "platform/report/ReportTemplate.h"

#include <QGraphicsItem>

namespace tabulon::report {

class BandArea;

class DesignItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };

    explicit DesignItem(const ReportItem &item, BandArea *band);

    const ReportItem &item() const { return m_item; }
    void setItem(const ReportItem &item);
    BandArea *band() const;
    // What the item shows while designing: its text, or the field it prints.
    QString designText() const;

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    static double snap(double mm);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

private:
    QRectF handleRect() const;
    void changed();

    ReportItem m_item;
    bool m_resizing = false;
    QImage m_image;
};

} // namespace tabulon::report
