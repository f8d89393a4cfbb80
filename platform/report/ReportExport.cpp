/*
 * Writes a prepared report as PDF, PNG, HTML or CSV. PDF and PNG pages are drawn by the shared
 * page painter at the requested resolution. HTML rebuilds each page from absolutely positioned
 * elements measured in millimetres, and CSV turns each band instance into one line of its textual
 * items. Texts come from PreparedReport::itemText, so tokens and totals resolve the same way in
 * all four formats, and a failure sets *error when it is given and returns false.
 */
#include "platform/report/ReportExport.h"

#include "platform/report/ReportPainter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace tabulon::report {

namespace {

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool canWrite(const QString &path, QString *error)
{
    // Opening for writing creates or truncates the file. Because this happens before any painting,
    // an unwritable path fails with the system's reason instead of only the generic message.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, probe.errorString());
        return false;
    }
    return true;
}

QString mm(double value)
{
    // Two decimals with a unit, as CSS lengths need: 25 becomes "25.00mm".
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

QString htmlItem(const PreparedReport &report, const ReportItem &item, const BandInstance &band,
                 int pageIndex)
{
    // Positions are relative to the page's .area div, which is already offset by the margins, so
    // only the band's y is added to the item's own.
    QString style = QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
                        .arg(mm(item.x), mm(band.y + item.y), mm(item.width), mm(item.height));
    switch (item.kind) {
    case ItemKind::Line: {
        // A line is vertical when it is taller than wide, for example 0.5 by 30 mm. It is drawn as
        // one border of a box collapsed to zero width or height.
        const bool vertical = item.width < item.height;
        style += vertical ? QStringLiteral("width:0;border-left:%1 solid %2;")
                          : QStringLiteral("height:0;border-top:%1 solid %2;");
        // Fills the %1 and %2 just appended; the earlier markers were already replaced, so only
        // these two remain.
        style = style.arg(mm(item.lineWidth), item.color.name());
        return QStringLiteral("<div class=\"i\" style=\"%1\"></div>").arg(style);
    }
    case ItemKind::Rectangle:
        style += QStringLiteral("box-sizing:border-box;border:%1 solid %2;").arg(mm(item.lineWidth), item.color.name());
        if (item.fill.isValid()) style += QStringLiteral("background:%1;").arg(item.fill.name());
        return QStringLiteral("<div class=\"i\" style=\"%1\"></div>").arg(style);
    case ItemKind::Image: {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The picture is re-encoded as PNG and inlined as a data URL, so the HTML needs no side
        // files; an item with no picture saves nothing and leaves the URL empty.
        report.itemImage(item).save(&buffer, "PNG");
        return QStringLiteral("<img class=\"i\" style=\"%1object-fit:contain;\" src=\"data:image/png;base64,%2\">")
            .arg(style, QString::fromLatin1(png.toBase64()));
    }
    case ItemKind::Text:
    case ItemKind::Field:
    case ItemKind::Sum:
    case ItemKind::Count:
        break;
    }
    const Qt::Alignment a = item.alignment;
    style += QStringLiteral("font-family:'%1';font-size:%2px;color:%3;")
                 .arg(item.font.family).arg(item.font.pixelSize).arg(item.color.name());
    if (item.font.bold) style += QStringLiteral("font-weight:bold;");
    if (item.font.italic) style += QStringLiteral("font-style:italic;");
    if (item.font.underline) style += QStringLiteral("text-decoration:underline;");
    // Vertically, AlignTop and AlignBottom choose an end and anything else centres. Horizontally,
    // AlignRight and AlignHCenter choose their side and anything else sits left. For example,
    // AlignBottom|AlignRight gives flex-end on both axes with right-aligned text.
    style += QStringLiteral("display:flex;align-items:%1;justify-content:%2;text-align:%3;")
                 .arg(a & Qt::AlignTop ? QStringLiteral("flex-start")
                      : a & Qt::AlignBottom ? QStringLiteral("flex-end") : QStringLiteral("center"),
                      a & Qt::AlignRight ? QStringLiteral("flex-end")
                      : a & Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("flex-start"),
                      a & Qt::AlignRight ? QStringLiteral("right")
                      : a & Qt::AlignHCenter ? QStringLiteral("center") : QStringLiteral("left"));
    // pre keeps the text's spaces and line breaks as printed, and pre-wrap also lets long lines
    // wrap inside the box.
    style += item.wordWrap ? QStringLiteral("white-space:pre-wrap;") : QStringLiteral("white-space:pre;");
    if (item.border) style += QStringLiteral("box-sizing:border-box;border:%1 solid %2;").arg(mm(item.lineWidth), item.color.name());
    if (item.fill.isValid()) style += QStringLiteral("background:%1;").arg(item.fill.name());
    // The font family comes from the template: escaped, it cannot end the attribute.
    return QStringLiteral("<div class=\"i\" style=\"%1\">%2</div>")
        .arg(style.toHtmlEscaped(), report.itemText(item, band, pageIndex).toHtmlEscaped());
}

QString csvField(const QString &text, QChar separator)
{
    // Only fields holding the separator, a quote or a line break are quoted, with inner quotes
    // doubled: a"b becomes "a""b".
    if (!text.contains(separator) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

bool exportReportPdf(const PreparedReport &report, const QString &path, QString *error, int dpi)
{
    if (!canWrite(path, error)) return false;
    QPdfWriter writer(path);
    writer.setResolution(dpi);
    writer.setCreator(QStringLiteral("Tabulon"));
    writer.setTitle(report.report().title);
    writer.setPageLayout(report.page().toPageLayout());
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("无法写入文件“%1”").arg(path);
        return false;
    }
    paintReportPages(painter, writer, report);
    // The writer reports no write errors; a file left empty is one (a full disk).
    if (!painter.end() || QFileInfo(path).size() == 0) {
        if (error) *error = QStringLiteral("无法写入文件“%1”").arg(path);
        return false;
    }
    return true;
}

bool exportReportPng(const PreparedReport &report, const QString &path, QStringList *written,
                     QString *error, int dpi)
{
    // Each page image covers the whole paper at the given dpi, and the painter is moved by the
    // margins so content is drawn from the printable-area origin.
    const PaintScale scale = PaintScale::forDpi(dpi);
    const QSizeF paper = report.page().paperSize();
    const QMarginsF margins = report.page().margins;
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    QStringList files;
    for (int page = 0; page < report.pageCount(); ++page) {
        QImage image(qRound(scale.px(paper.width())), qRound(scale.px(paper.height())),
                     QImage::Format_RGB32);
        // Stores the resolution in the PNG: 300 dpi is 300 / 0.0254, about 11811 dots per metre.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.translate(scale.px(margins.left()), scale.px(margins.top()));
            paintReportPage(painter, report, page, scale);
        }
        // A single page keeps the given path. More pages get the base name with a 1-based suffix,
        // so a three-page report.png gives report_1.png to report_3.png beside it.
        const QString file = report.pageCount() == 1
            ? path
            : QStringLiteral("%1_%2.png").arg(stem).arg(page + 1);
        // Stops at the first failing page; files already saved stay, and *written is left
        // untouched.
        if (!image.save(file, "PNG")) {
            if (error) *error = QStringLiteral("无法写入文件“%1”").arg(file);
            return false;
        }
        files.append(file);
    }
    if (written) *written = files;
    return true;
}

bool exportReportHtml(const PreparedReport &report, const QString &path, QString *error)
{
    const QSizeF paper = report.page().paperSize();
    const QMarginsF margins = report.page().margins;
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
                .arg(report.report().title.toHtmlEscaped());
    html += QStringLiteral("<style>\n"
                           "body{background:#888;margin:0;padding:8px;}\n"
                           ".page{position:relative;background:#fff;margin:0 auto 8px auto;overflow:hidden;}\n"
                           ".area{position:absolute;}\n"
                           ".i{position:absolute;overflow:hidden;}\n"
                           "@media print{body{background:none;padding:0}.page{margin:0;page-break-after:always}}\n"
                           "</style>\n</head>\n<body>\n");
    for (int page = 0; page < report.pageCount(); ++page) {
        // Each page div has the paper size, its inner area starts at the top-left margin, and the
        // print rule puts each page on its own sheet.
        html += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2;\">\n<div class=\"area\" style=\"left:%3;top:%4;\">\n")
                    .arg(mm(paper.width()), mm(paper.height()), mm(margins.left()), mm(margins.top()));
        for (const BandInstance &instance : report.page(page).bands) {
            for (const ReportItem &item : report.band(instance).items) {
                html += htmlItem(report, item, instance, page) + QLatin1Char('\n');
            }
        }
        html += QStringLiteral("</div>\n</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return writeFile(path, html.toUtf8(), error);
}

bool exportReportCsv(const PreparedReport &report, const QString &path, QString *error,
                     QChar separator)
{
    QString csv;
    for (int page = 0; page < report.pageCount(); ++page) {
        // Pages are separated by an empty line.
        if (page > 0) csv += QStringLiteral("\r\n");
        for (const BandInstance &instance : report.page(page).bands) {
            QList<const ReportItem *> items;
            for (const ReportItem &item : report.band(instance).items) {
                if (item.isTextual()) items.append(&item);
            }
            // A band with no textual item gives no line. Every other band gives one CRLF-ended
            // line, with fields ordered left to right by x and stable_sort keeping template order
            // for equal x.
            if (items.isEmpty()) continue;
            std::stable_sort(items.begin(), items.end(), [](const ReportItem *a, const ReportItem *b) {
                return a->x < b->x;
            });
            QStringList fields;
            for (const ReportItem *item : items) {
                fields.append(csvField(report.itemText(*item, instance, page), separator));
            }
            csv += fields.join(separator) + QStringLiteral("\r\n");
        }
    }
    return writeFile(path, csv.toUtf8(), error);
}

} // namespace tabulon::report
