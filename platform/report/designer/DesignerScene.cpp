/*
 * Holds the designer's bands as BandArea graphics items in m_bands, each owning its DesignItem
 * children, and converts between that scene and a ReportTemplate through setTemplate and
 * toTemplate. Structural edits (bands, groups, page width, band growth) end in restack, which
 * sorts m_bands into output rank and lays them out vertically, and most edits then emit modified.
 * Property editors report their own edits back through notifyItemChanged and notifyBandChanged,
 * which re-emit them as signals. Positions and sizes are in millimetres.
 */
#include "platform/report/designer/DesignerScene.h"

#include "platform/report/designer/BandArea.h"
#include "platform/report/designer/DesignItem.h"

#include <QKeyEvent>

namespace tabulon::report {

DesignerScene::DesignerScene(QObject *parent) : QGraphicsScene(parent)
{
    setBackgroundBrush(QColor(150, 150, 150));
}

void DesignerScene::setTemplate(const ReportTemplate &report)
{
    // clear() deletes every item, the BandAreas included, so m_bands must be emptied too or it
    // would keep dangling pointers.
    clear();
    m_bands.clear();
    m_page = report.page;
    m_title = report.title;
    for (const ReportBand &band : report.bands) {
        BandArea *area = insertBand(band);
        for (const ReportItem &item : band.items) {
            // The item is created as a child of the band, so the band owns it and deletes it; the
            // scene keeps no separate pointer.
            new DesignItem(item, area);
        }
    }
    // One restack after all bands exist: the file's band order need not match output rank, and
    // sorting puts it right.
    restack();
}

ReportTemplate DesignerScene::toTemplate() const
{
    ReportTemplate report;
    report.title = m_title;
    report.page = m_page;
    // Bands come out in m_bands order, which restack keeps sorted, so the saved template lists
    // them in output order.
    for (const BandArea *band : m_bands) {
        report.bands.append(band->band());
    }
    return report;
}

void DesignerScene::setPage(const PageSettings &page)
{
    m_page = page;
    // Every band's width follows the new page content width; restack then recomputes positions and
    // the scene rect.
    for (BandArea *band : m_bands) band->setWidth(page.contentSize().width());
    restack();
    emit modified();
}

void DesignerScene::setTitle(const QString &title)
{
    m_title = title;
    emit modified();
}

BandArea *DesignerScene::findBand(BandKind kind, const QString &groupField) const
{
    for (BandArea *band : m_bands) {
        // Both kind and group field must match, so the default empty groupField finds only bands
        // without a group.
        if (band->settings().kind == kind && band->settings().groupField == groupField) return band;
    }
    return nullptr;
}

bool DesignerScene::canAddBand(BandKind kind) const
{
    // Only once-per-report kinds pass, and only when no ungrouped band of that kind exists yet;
    // group bands are added through addGroup.
    return isOncePerReport(kind) && !findBand(kind);
}

BandArea *DesignerScene::addBand(BandKind kind)
{
    if (!canAddBand(kind)) return nullptr;
    ReportBand band;
    band.kind = kind;
    // New bands start 15 mm high for the report title and 8 mm for any other kind.
    band.height = kind == BandKind::ReportTitle ? 15 : 8;
    BandArea *area = insertBand(band);
    restack();
    emit modified();
    return area;
}

bool DesignerScene::addGroup(const QString &field)
{
    // An empty name or a field that already has a header or footer is refused; otherwise header
    // and footer are inserted as a pair, and restack places them by rank.
    if (field.isEmpty() || findBand(BandKind::GroupHeader, field) || findBand(BandKind::GroupFooter, field)) {
        return false;
    }
    for (BandKind kind : {BandKind::GroupHeader, BandKind::GroupFooter}) {
        ReportBand band;
        band.kind = kind;
        band.groupField = field;
        insertBand(band);
    }
    restack();
    emit modified();
    return true;
}

void DesignerScene::removeBand(BandArea *band)
{
    // A band not in m_bands is ignored; deleting the band also deletes the items it owns.
    if (!m_bands.removeOne(band)) return;
    removeItem(band);
    delete band;
    restack();
    emit modified();
}

DesignItem *DesignerScene::addReportItem(BandArea *band, ReportItem item)
{
    if (!band) return nullptr;
    // An unnamed item gets its kind key plus one more than the count of items in all bands: with 3
    // items present, the new one is the key followed by 4.
    if (item.name.isEmpty()) {
        int used = 0;
        for (const BandArea *b : m_bands) used += static_cast<int>(b->designItems().size());
        item.name = itemKindKey(item.kind) + QString::number(used + 1);
    }
    // The band grows to fit the item's bottom edge: y 1 and height 6 in a 5 mm band make it 7 mm,
    // and restack moves the bands below.
    if (band->height() < item.y + item.height) {
        band->setHeight(item.y + item.height);
        restack();
    }
    auto *design = new DesignItem(item, band);
    // The new item becomes the sole selection, which fires selectionChanged for listeners such as
    // the property panel.
    clearSelection();
    design->setSelected(true);
    emit modified();
    return design;
}

DesignItem *DesignerScene::addFieldItem(BandArea *band, const QString &field, const QPointF &pos)
{
    ReportItem item;
    item.kind = ItemKind::Field;
    item.field = field;
    item.width = 30;
    item.height = 6;
    // x is clamped so the item fits in the band: a drop at 175 in a 190 mm band becomes min(175,
    // 160) = 160 before snapping; y is clamped only at 0, since addReportItem grows the band.
    item.x = DesignItem::snap(std::max(0.0, std::min(pos.x(), band->width() - item.width)));
    item.y = DesignItem::snap(std::max(0.0, pos.y()));
    return addReportItem(band, item);
}

void DesignerScene::removeReportItem(DesignItem *item)
{
    removeItem(item);
    delete item;
    emit modified();
}

void DesignerScene::removeSelectedItems()
{
    // Only DesignItems are removed; selected bands stay selected and untouched.
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == DesignItem::Type) removeReportItem(static_cast<DesignItem *>(item));
    }
}

BandArea *DesignerScene::currentBand() const
{
    // The first match in selectedItems() order decides, so a mixed selection can resolve to either
    // a band or an item's band.
    for (QGraphicsItem *item : selectedItems()) {
        if (item->type() == BandArea::Type) return static_cast<BandArea *>(item);
        if (item->type() == DesignItem::Type) return static_cast<DesignItem *>(item)->band();
    }
    return nullptr;
}

DesignItem *DesignerScene::selectedDesignItem() const
{
    const QList<QGraphicsItem *> selected = selectedItems();
    // Only a selection of exactly one DesignItem counts; a multi-selection yields null.
    if (selected.size() == 1 && selected.first()->type() == DesignItem::Type) {
        return static_cast<DesignItem *>(selected.first());
    }
    return nullptr;
}

void DesignerScene::notifyItemChanged(DesignItem *item)
{
    emit itemChanged(item);
    emit modified();
}

void DesignerScene::notifyBandChanged(BandArea *band)
{
    // Restack first, since a new height or group can move bands, so bandChanged listeners see the
    // final layout.
    restack();
    emit bandChanged(band);
    emit modified();
}

void DesignerScene::keyPressEvent(QKeyEvent *event)
{
    // Delete removes selected items but never bands; other keys go to the base class so focused
    // items still receive them.
    if (event->key() == Qt::Key_Delete) {
        removeSelectedItems();
        event->accept();
        return;
    }
    QGraphicsScene::keyPressEvent(event);
}

BandArea *DesignerScene::insertBand(const ReportBand &band)
{
    // The band takes the page content width at insertion; it stays at the end of m_bands until
    // restack sorts it.
    auto *area = new BandArea(band, m_page.contentSize().width());
    addItem(area);
    m_bands.append(area);
    return area;
}

void DesignerScene::restack()
{
    // A throwaway template built from the current settings supplies groupFields(), the group order
    // that bandOrderRank needs.
    ReportTemplate order;
    for (const BandArea *band : m_bands) order.bands.append(band->settings());
    const QStringList groups = order.groupFields();
    // stable_sort keeps bands of equal rank in their current relative order.
    std::stable_sort(m_bands.begin(), m_bands.end(), [&groups](const BandArea *a, const BandArea *b) {
        return bandOrderRank(a->settings(), groups) < bandOrderRank(b->settings(), groups);
    });
    // Each band sits below a caption strip: with caption height c and the 2 mm gap, bands of 15
    // and 8 mm start at c+2 and 2c+19.
    double y = BandArea::kCaptionHeight + kBandGap;
    for (BandArea *band : m_bands) {
        band->setPos(0, y);
        y += band->height() + BandArea::kCaptionHeight + kBandGap;
    }
    const double width = m_page.contentSize().width();
    // The rect extends one gap beyond each side and is at least 40 mm tall, so an empty template
    // still has an area to show.
    setSceneRect(QRectF(-kBandGap, 0, width + 2 * kBandGap, std::max(y, 40.0)));
    update();
}

} // namespace tabulon::report
