/*
 * Provides the behaviour behind the template structs: page geometry in millimetres, band lookups,
 * group ordering and band sorting. Two tables map band and item kinds to the keys used in files
 * and to captions shown to users. groupFields fixes the group nesting, bandOrderRank turns each
 * band into a number from that nesting, and normalize stable-sorts the bands by those numbers.
 * Bands of equal rank therefore keep their relative order.
 */
#include "platform/report/ReportTemplate.h"

#include <algorithm>

namespace tabulon::report {

namespace {

// Each row pairs a kind with its file key and its user caption. Lookups scan the table in order,
// and the first match wins.
struct BandKindName {
    BandKind kind;
    const char *key;
    const char *caption;
};

const BandKindName kBandKinds[] = {
    {BandKind::ReportTitle, "reportTitle", "报表标题"},
    {BandKind::PageHeader, "pageHeader", "页眉"},
    {BandKind::ColumnHeader, "columnHeader", "列标题"},
    {BandKind::GroupHeader, "groupHeader", "分组头"},
    {BandKind::Detail, "detail", "数据"},
    {BandKind::GroupFooter, "groupFooter", "分组尾"},
    {BandKind::Summary, "summary", "报表合计"},
    {BandKind::PageFooter, "pageFooter", "页脚"},
};

struct ItemKindName {
    ItemKind kind;
    const char *key;
    const char *caption;
};

const ItemKindName kItemKinds[] = {
    {ItemKind::Text, "text", "文本"},
    {ItemKind::Field, "field", "字段"},
    {ItemKind::Sum, "sum", "合计"},
    {ItemKind::Count, "count", "计数"},
    {ItemKind::Line, "line", "直线"},
    {ItemKind::Rectangle, "rectangle", "矩形"},
    {ItemKind::Image, "image", "图片"},
};

} // namespace

// These four kinds print text and get their text from the prepared report; the others draw shapes
// or images.
bool ReportItem::isTextual() const
{
    return kind == ItemKind::Text || kind == ItemKind::Field || kind == ItemKind::Sum
        || kind == ItemKind::Count;
}

QSizeF PageSettings::paperSize() const
{
    // A standard paper's size comes from QPageSize and its sides are sorted, so orientation alone
    // decides the shape. For example, A4 landscape gives 297x210. A custom size is taken as stored
    // and only transposed for landscape.
    const QSizeF portrait = paper == QPageSize::Custom
        ? customSize
        : QPageSize(paper).size(QPageSize::Millimeter);
    const double shortSide = std::min(portrait.width(), portrait.height());
    const double longSide = std::max(portrait.width(), portrait.height());
    if (paper == QPageSize::Custom) {
        return orientation == QPageLayout::Portrait ? portrait : portrait.transposed();
    }
    return orientation == QPageLayout::Portrait ? QSizeF(shortSide, longSide)
                                                : QSizeF(longSide, shortSide);
}

QSizeF PageSettings::contentSize() const
{
    const QSizeF size = paperSize();
    // Each side clamps at zero. For example, a width of 210 with 150 mm margins on both sides
    // gives 0 rather than -90.
    return {std::max(0.0, size.width() - margins.left() - margins.right()),
            std::max(0.0, size.height() - margins.top() - margins.bottom())};
}

QPageLayout PageSettings::toPageLayout() const
{
    // ExactMatch keeps Qt from snapping a custom size to a nearby standard size.
    const QPageSize size = paper == QPageSize::Custom
        ? QPageSize(customSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
        : QPageSize(paper);
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

PageSettings PageSettings::fromPageLayout(const QPageLayout &layout)
{
    PageSettings page;
    page.paper = layout.pageSize().id();
    // customSize is filled from the layout even for a standard paper, so it then holds that
    // paper's size.
    page.customSize = layout.pageSize().size(QPageSize::Millimeter);
    page.orientation = layout.orientation();
    page.margins = layout.margins(QPageLayout::Millimeter);
    return page;
}

const ReportBand *ReportTemplate::band(BandKind kind) const
{
    // The first band of the kind wins. Group bands are found through groupHeader and groupFooter
    // instead.
    for (const ReportBand &b : bands) {
        if (b.kind == kind) {
            return &b;
        }
    }
    return nullptr;
}

QStringList ReportTemplate::groupFields() const
{
    QStringList fields;
    for (const ReportBand &b : bands) {
        // The order of the header bands gives the nesting from outer to inner; a repeated field
        // counts once.
        if (b.kind == BandKind::GroupHeader && !fields.contains(b.groupField)) {
            fields.append(b.groupField);
        }
    }
    // Groups with a footer only: footers run from the inner group outwards.
    QStringList footerOnly;
    for (const ReportBand &b : bands) {
        if (b.kind == BandKind::GroupFooter && !fields.contains(b.groupField)
            && !footerOnly.contains(b.groupField)) {
            // Prepending reverses the order of footer-only groups. For example, bands header A,
            // footer B, footer C give [A] + [C, B] = [A, C, B].
            footerOnly.prepend(b.groupField);
        }
    }
    return fields + footerOnly;
}

const ReportBand *ReportTemplate::groupHeader(const QString &field) const
{
    for (const ReportBand &b : bands) {
        if (b.kind == BandKind::GroupHeader && b.groupField == field) {
            return &b;
        }
    }
    return nullptr;
}

const ReportBand *ReportTemplate::groupFooter(const QString &field) const
{
    for (const ReportBand &b : bands) {
        if (b.kind == BandKind::GroupFooter && b.groupField == field) {
            return &b;
        }
    }
    return nullptr;
}

void ReportTemplate::normalize()
{
    // The group list is computed once before sorting, so each rank uses the same nesting.
    const QStringList groups = groupFields();
    auto rank = [&groups](const ReportBand &b) { return bandOrderRank(b, groups); };
    // The stable sort keeps equal-ranked bands, such as two detail bands, in their existing order.
    std::stable_sort(bands.begin(), bands.end(),
                     [&rank](const ReportBand &a, const ReportBand &b) { return rank(a) < rank(b); });
}

ReportTemplate blankReportTemplate()
{
    return ReportTemplate {};
}

QString bandKindKey(BandKind kind)
{
    for (const auto &n : kBandKinds) {
        if (n.kind == kind) {
            return QString::fromLatin1(n.key);
        }
    }
    // An empty string means the kind is not in the table.
    return {};
}

bool bandKindFromKey(const QString &key, BandKind *kind)
{
    // Keys compare case-sensitively; when nothing matches, *kind is left untouched.
    for (const auto &n : kBandKinds) {
        if (key == QLatin1String(n.key)) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

QString bandKindCaption(BandKind kind)
{
    for (const auto &n : kBandKinds) {
        if (n.kind == kind) {
            return QString::fromUtf8(n.caption);
        }
    }
    return {};
}

QString itemKindKey(ItemKind kind)
{
    for (const auto &n : kItemKinds) {
        if (n.kind == kind) {
            return QString::fromLatin1(n.key);
        }
    }
    return {};
}

bool itemKindFromKey(const QString &key, ItemKind *kind)
{
    for (const auto &n : kItemKinds) {
        if (key == QLatin1String(n.key)) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

QString itemKindCaption(ItemKind kind)
{
    for (const auto &n : kItemKinds) {
        if (n.kind == kind) {
            return QString::fromUtf8(n.caption);
        }
    }
    return {};
}

int bandOrderRank(const ReportBand &band, const QStringList &groups)
{
    // level is the group's depth, or -1 when the field is not in groups. With groups [A, B],
    // header A ranks 100, header B 101, footer B 1999 and footer A 2000, so outer headers come
    // first and inner footers come first.
    const int level = static_cast<int>(groups.indexOf(band.groupField));
    switch (band.kind) {
    case BandKind::ReportTitle: return 0;
    case BandKind::PageHeader: return 1;
    case BandKind::ColumnHeader: return 2;
    case BandKind::GroupHeader: return 100 + level;
    case BandKind::Detail: return 1000;
    case BandKind::GroupFooter: return 2000 - level;
    case BandKind::Summary: return 3000;
    case BandKind::PageFooter: return 3001;
    }
    // This is reached only for a value outside the enum.
    return 0;
}

bool isOncePerReport(BandKind kind)
{
    // Every kind except the two group bands counts as once per report.
    return kind != BandKind::GroupHeader && kind != BandKind::GroupFooter;
}

} // namespace tabulon::report
