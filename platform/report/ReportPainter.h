#pragma once
// Painting prepared pages and single items with QPainter.

#include "platform/report/PreparedReport.h"

class QPainter;
class QPagedPaintDevice;

namespace tabulon::report {

// Font and pen sizes scale with the device: pixelsPerMm = device dots per inch / 25.4.
struct PaintScale {
    double pixelsPerMm = 96.0 / 25.4;
    static PaintScale forDpi(double dpi) { return PaintScale {dpi / 25.4}; }
    double px(double mm) const { return mm * pixelsPerMm; }
};

// Paints one item into rect (device pixels). text is what a textual item prints.
void paintReportItem(QPainter &painter, const ReportItem &item, const QRectF &rect,
                     const QString &text, const QImage &image, const PaintScale &scale);

// Paints one page; the painter's origin is the top-left corner of the printable area
// (inside the margins).
void paintReportPage(QPainter &painter, const PreparedReport &report, int pageIndex,
                     const PaintScale &scale);

// Paints pages first..last (0-based, inclusive; last < 0 means to the end) onto an open
// painter, starting a new device page between them.
void paintReportPages(QPainter &painter, QPagedPaintDevice &device, const PreparedReport &report,
                      int first = 0, int last = -1);

} // namespace tabulon::report
