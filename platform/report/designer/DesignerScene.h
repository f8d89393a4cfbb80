#pragma once
// The designer's drawing surface: the template's bands stacked from top to bottom, in
// millimetres, each with its items.

#include "platform/report/ReportTemplate.h"

#include <QGraphicsScene>

namespace tabulon::report {

class BandArea;
class DesignItem;

class DesignerScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr double kBandGap = 2;   // mm between stacked bands

    explicit DesignerScene(QObject *parent = nullptr);

    void setTemplate(const ReportTemplate &report);
    ReportTemplate toTemplate() const;

    const PageSettings &page() const { return m_page; }
    void setPage(const PageSettings &page);
    QString title() const { return m_title; }
    void setTitle(const QString &title);

    QList<BandArea *> bands() const { return m_bands; }
    BandArea *findBand(BandKind kind, const QString &groupField = {}) const;
    bool canAddBand(BandKind kind) const;
    BandArea *addBand(BandKind kind);
    // Adds a header and a footer grouping by field, inside the existing groups.
    bool addGroup(const QString &field);
    void removeBand(BandArea *band);

    DesignItem *addReportItem(BandArea *band, ReportItem item);
    // A field item at pos (mm, band coordinates), as a dropped field makes.
    DesignItem *addFieldItem(BandArea *band, const QString &field, const QPointF &pos);
    void removeReportItem(DesignItem *item);
    void removeSelectedItems();

    // The band of the selected item, or the selected band.
    BandArea *currentBand() const;
    DesignItem *selectedDesignItem() const;

    void notifyItemChanged(DesignItem *item);
    void notifyBandChanged(BandArea *band);

signals:
    void itemChanged(tabulon::report::DesignItem *item);
    void bandChanged(tabulon::report::BandArea *band);
    void modified();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    BandArea *insertBand(const ReportBand &band);
    void restack();

    PageSettings m_page;
    QString m_title;
    QList<BandArea *> m_bands;   // in output order
};

} // namespace tabulon::report
