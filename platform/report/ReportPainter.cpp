/*
 * Turns prepared report pages into QPainter drawing calls. paintReportPages takes its scale from
 * the device's logical horizontal dpi and walks the requested pages. paintReportPage places each
 * band instance's items at the band's y plus the item's own offset, converts millimetres to device
 * pixels through PaintScale, and fetches each item's text or image from the prepared report.
 * paintReportItem draws by item kind inside a save/restore pair, so pen, brush, font and clip
 * never carry over to the next item.
 */
#include "platform/report/ReportPainter.h"

#include <QPagedPaintDevice>
#include <QPainter>

namespace tabulon::report {

namespace {

// The stored size is pixels at 96 dpi. At 300 dpi pixelsPerMm is 300/25.4, so size 13 becomes
// round(13 * 300 / 96) = round(40.625) = 41. A result below 1 is raised to 1.
QFont deviceFont(const ItemFont &f, const PaintScale &scale)
{
    QFont font(f.family);
    // Font sizes are pixels at 96 dpi.
    font.setPixelSize(std::max(1, qRound(f.pixelSize * scale.pixelsPerMm * 25.4 / 96.0)));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

// The width is converted from millimetres; a negative width clamps to 0, which QPainter draws as a
// one-pixel cosmetic line.
QPen itemPen(const ReportItem &item, const PaintScale &scale)
{
    QPen pen(item.color);
    pen.setWidthF(std::max(0.0, scale.px(item.lineWidth)));
    return pen;
}

} // namespace

void paintReportItem(QPainter &painter, const ReportItem &item, const QRectF &rect,
                     const QString &text, const QImage &image, const PaintScale &scale)
{
    painter.save();
    switch (item.kind) {
    case ItemKind::Line:
        painter.setPen(itemPen(item, scale));
        // The line runs corner to corner of rect, so a horizontal line is an item of height 0.
        painter.drawLine(rect.topLeft(), rect.bottomRight());
        break;
    case ItemKind::Rectangle:
        // A zero line width gives no outline, and an invalid fill colour gives no brush.
        painter.setPen(item.lineWidth > 0 ? itemPen(item, scale) : QPen(Qt::NoPen));
        painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
        painter.drawRect(rect);
        break;
    case ItemKind::Image:
        if (!image.isNull()) {
            QRectF target = rect;
            // For example, a 200x100 image fitted into a 50x50 rect becomes 50x25 and is centred,
            // leaving 12.5 px above and below.
            if (item.keepAspect) {
                const QSizeF fitted = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
                target = QRectF(rect.topLeft(), fitted);
                target.moveCenter(rect.center());
            }
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, image);
        }
        break;
    case ItemKind::Text:
    case ItemKind::Field:
    case ItemKind::Sum:
    case ItemKind::Count: {
        // Order matters: fill, then frame, then text, so the text lies on top.
        if (item.fill.isValid()) {
            painter.fillRect(rect, item.fill);
        }
        if (item.border) {
            painter.setPen(itemPen(item, scale));
            painter.drawRect(rect);
        }
        painter.setPen(item.color);
        painter.setFont(deviceFont(item.font, scale));
        // The item's alignment flags pass straight to drawText.
        int flags = static_cast<int>(item.alignment);
        if (item.wordWrap) flags |= Qt::TextWordWrap;
        // The clip stops overflowing text from spilling onto neighbouring items. IntersectClip
        // keeps any clip the caller set, and the restore() at the end removes this one.
        painter.setClipRect(rect, Qt::IntersectClip);
        painter.drawText(rect, flags, text);
        break;
    }
    }
    painter.restore();
}

void paintReportPage(QPainter &painter, const PreparedReport &report, int pageIndex,
                     const PaintScale &scale)
{
    // instance.y is the band's top on the page in mm; item.y is relative to that top.
    for (const BandInstance &instance : report.page(pageIndex).bands) {
        const ReportBand &band = report.band(instance);
        for (const ReportItem &item : band.items) {
            const QRectF rect(scale.px(item.x), scale.px(instance.y + item.y),
                              scale.px(item.width), scale.px(item.height));
            // Only textual items ask the report for text; other kinds get an empty string.
            const QString text = item.isTextual() ? report.itemText(item, instance, pageIndex) : QString();
            const QImage image = item.kind == ItemKind::Image ? report.itemImage(item) : QImage();
            paintReportItem(painter, item, rect, text, image, scale);
        }
    }
}

void paintReportPages(QPainter &painter, QPagedPaintDevice &device, const PreparedReport &report,
                      int first, int last)
{
    // A negative or too large last means the final page. With zero pages last becomes -1 and
    // nothing is painted.
    if (last < 0 || last >= report.pageCount()) last = report.pageCount() - 1;
    const PaintScale scale = PaintScale::forDpi(device.logicalDpiX());
    // first is clamped at 0. newPage is called only before the second and later pages, because the
    // device already stands on a fresh page.
    for (int page = std::max(0, first); page <= last; ++page) {
        if (page > std::max(0, first)) {
            device.newPage();
        }
        paintReportPage(painter, report, page, scale);
    }
}

} // namespace tabulon::report
