#pragma once
// The in-memory form of a banded report template (<name>.fr3).
// All positions and sizes are millimetres; font sizes are pixels at 96 dpi.

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace tabulon::report {

enum class BandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    GroupHeader,
    Detail,
    GroupFooter,
    Summary,
    PageFooter,
};

enum class ItemKind { Text, Field, Sum, Count, Line, Rectangle, Image };

enum class FormatKind { None, Number, Date };

struct ValueFormat {
    FormatKind kind = FormatKind::None;
    int decimals = 2;            // Number
    bool thousands = false;      // Number: group digits by three
    QString pattern;             // Date: a QDateTime pattern such as "yyyy-MM-dd"

    bool operator==(const ValueFormat &) const = default;
};

struct ItemFont {
    QString family = QStringLiteral("Arial");
    int pixelSize = 13;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const ItemFont &) const = default;
};

struct ReportItem {
    ItemKind kind = ItemKind::Text;
    QString name;
    double x = 0, y = 0, width = 30, height = 6;   // within the band
    QString text;      // Text: may hold [field], [Page], [TotalPages], [Date], [Time], [Row]
    QString field;     // Field, Sum, Count
    ItemFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    ValueFormat format;
    QColor color = Qt::black;        // text and pen colour
    QColor fill;                     // invalid: no fill
    bool border = false;             // frame around text-like items
    double lineWidth = 0.2;          // pen width for frames, lines and rectangles
    QByteArray imageData;            // Image: PNG/JPEG bytes kept inside the template
    bool keepAspect = true;          // Image

    bool isTextual() const;
    bool operator==(const ReportItem &) const = default;
};

struct ReportBand {
    BandKind kind = BandKind::Detail;
    double height = 8;
    QString groupField;              // GroupHeader, GroupFooter
    bool startNewPage = false;       // GroupHeader: every group on a new page
    QList<ReportItem> items;

    bool operator==(const ReportBand &) const = default;
};

struct PageSettings {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QSizeF customSize {210, 297};    // portrait width x height, used for QPageSize::Custom
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins {10, 10, 10, 10};

    QSizeF paperSize() const;        // oriented
    QSizeF contentSize() const;      // oriented, without margins
    QPageLayout toPageLayout() const;
    static PageSettings fromPageLayout(const QPageLayout &layout);
    bool operator==(const PageSettings &) const = default;
};

struct ReportTemplate {
    QString title;
    PageSettings page;
    QList<ReportBand> bands;         // kept in output order, see normalize()

    // The first band of a kind that occurs once per report (not a group band).
    const ReportBand *band(BandKind kind) const;
    // Group fields from the outermost group to the innermost.
    QStringList groupFields() const;
    const ReportBand *groupHeader(const QString &field) const;
    const ReportBand *groupFooter(const QString &field) const;
    // Sorts the bands into output order: title, page header, column header, group headers
    // (outer first), detail, group footers (inner first), summary, page footer.
    void normalize();

    bool operator==(const ReportTemplate &) const = default;
};

// A valid empty one-page report: A4 portrait, 10 mm margins, no bands.
ReportTemplate blankReportTemplate();

QString bandKindKey(BandKind kind);
bool bandKindFromKey(const QString &key, BandKind *kind);
QString bandKindCaption(BandKind kind);     // shown to users
QString itemKindKey(ItemKind kind);
bool itemKindFromKey(const QString &key, ItemKind *kind);
QString itemKindCaption(ItemKind kind);     // shown to users
bool isOncePerReport(BandKind kind);
// Position of a band in output order; groups lists the group fields from outer to inner.
int bandOrderRank(const ReportBand &band, const QStringList &groups);

} // namespace tabulon::report
