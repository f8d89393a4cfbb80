/*
 * Reads and writes the XML form of a report template. Writing walks the template, then the page,
 * then the bands and their items with QXmlStreamWriter, emitting only the attributes that apply to
 * each kind. Reading runs a TemplateReader over the bytes with the same nesting and checks every
 * number against a bound. The first problem becomes a reader error that stops all loops and turns
 * into a message with line and column. parseReportTemplate assigns its output only after a full
 * successful read. loadReportTemplate and saveReportTemplate add file access; saving goes through
 * QSaveFile, so the target is replaced only on commit.
 */
#include "platform/report/ReportTemplateIo.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace tabulon::report {

namespace {

// A file whose first element has another name is rejected.
const QString kRoot = QStringLiteral("tabulonReport");
// This version is written to every file; a file with a higher version is refused when read.
constexpr int kFormatVersion = 1;
constexpr double kMaxVersion = 1000;
// Bounds of the numbers in a report file (millimetres, pixels, digits): well beyond
// what the designer offers, far below what would stall the layout.
constexpr double kMaxPaper = 10000;
constexpr double kMaxMargin = 1000;
constexpr double kMaxLength = 10000;
constexpr double kMaxLineWidth = 100;
constexpr int kMaxPixelSize = 1000;
constexpr int kMaxDecimals = 20;

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Up to 10 significant digits, without trailing zeros. For example, 0.2 gives "0.2" and
// 1234567.891 gives "1234567.891".
QString numberText(double value)
{
    return QString::number(value, 'g', 10);
}

// Custom is written as a fixed word; every other id uses QPageSize's own key.
QString paperKey(QPageSize::PageSizeId id)
{
    return id == QPageSize::Custom ? QStringLiteral("Custom") : QPageSize::key(id);
}

// Matching ignores case. Standard keys are found by a linear scan over every QPageSize id.
bool paperFromKey(const QString &key, QPageSize::PageSizeId *id)
{
    if (key.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0) {
        *id = QPageSize::Custom;
        return true;
    }
    for (int i = 0; i <= QPageSize::LastPageSize; ++i) {
        const auto candidate = static_cast<QPageSize::PageSizeId>(i);
        if (QPageSize::key(candidate).compare(key, Qt::CaseInsensitive) == 0) {
            *id = candidate;
            return true;
        }
    }
    return false;
}

// Only the first flag found counts, tested in the order centre, right, justify. Anything else,
// including AlignLeft or no flag, is written as left.
QString horizontalKey(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    if (a & Qt::AlignRight) return QStringLiteral("right");
    if (a & Qt::AlignJustify) return QStringLiteral("justify");
    return QStringLiteral("left");
}

// A value with neither top nor bottom is written as center, which reads back as AlignVCenter.
QString verticalKey(Qt::Alignment a)
{
    if (a & Qt::AlignTop) return QStringLiteral("top");
    if (a & Qt::AlignBottom) return QStringLiteral("bottom");
    return QStringLiteral("center");
}

QString formatKindKey(FormatKind kind)
{
    switch (kind) {
    case FormatKind::Number: return QStringLiteral("number");
    case FormatKind::Date: return QStringLiteral("date");
    case FormatKind::None: break;
    }
    return QStringLiteral("none");
}

// ---- writing ---------------------------------------------------------------------------

void writeItem(QXmlStreamWriter &w, const ReportItem &item)
{
    // Position, size, colours and line width are written for every kind. Text attributes, font,
    // format and text go only with textual kinds, and image data only with images.
    w.writeStartElement(QStringLiteral("item"));
    w.writeAttribute(QStringLiteral("kind"), itemKindKey(item.kind));
    if (!item.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), item.name);
    w.writeAttribute(QStringLiteral("x"), numberText(item.x));
    w.writeAttribute(QStringLiteral("y"), numberText(item.y));
    w.writeAttribute(QStringLiteral("width"), numberText(item.width));
    w.writeAttribute(QStringLiteral("height"), numberText(item.height));
    if (!item.field.isEmpty()) w.writeAttribute(QStringLiteral("field"), item.field);
    w.writeAttribute(QStringLiteral("color"), item.color.name());
    if (item.fill.isValid()) w.writeAttribute(QStringLiteral("fill"), item.fill.name());
    w.writeAttribute(QStringLiteral("lineWidth"), numberText(item.lineWidth));
    if (item.isTextual()) {
        w.writeAttribute(QStringLiteral("border"), boolText(item.border));
        w.writeAttribute(QStringLiteral("halign"), horizontalKey(item.alignment));
        w.writeAttribute(QStringLiteral("valign"), verticalKey(item.alignment));
        w.writeAttribute(QStringLiteral("wordWrap"), boolText(item.wordWrap));

        // writeEmptyElement opens <font>, and the writeAttribute calls that follow attach to it.
        w.writeEmptyElement(QStringLiteral("font"));
        w.writeAttribute(QStringLiteral("family"), item.font.family);
        w.writeAttribute(QStringLiteral("pixelSize"), QString::number(item.font.pixelSize));
        w.writeAttribute(QStringLiteral("bold"), boolText(item.font.bold));
        w.writeAttribute(QStringLiteral("italic"), boolText(item.font.italic));
        w.writeAttribute(QStringLiteral("underline"), boolText(item.font.underline));

        // A None format is left out; the reader's default is already None.
        if (item.format.kind != FormatKind::None) {
            w.writeEmptyElement(QStringLiteral("format"));
            w.writeAttribute(QStringLiteral("kind"), formatKindKey(item.format.kind));
            if (item.format.kind == FormatKind::Number) {
                w.writeAttribute(QStringLiteral("decimals"), QString::number(item.format.decimals));
                w.writeAttribute(QStringLiteral("thousands"), boolText(item.format.thousands));
            } else {
                w.writeAttribute(QStringLiteral("pattern"), item.format.pattern);
            }
        }
        if (!item.text.isEmpty()) {
            w.writeTextElement(QStringLiteral("text"), item.text);
        }
    }
    if (item.kind == ItemKind::Image) {
        w.writeStartElement(QStringLiteral("image"));
        w.writeAttribute(QStringLiteral("keepAspect"), boolText(item.keepAspect));
        // The image bytes are stored as base64 text inside <image>.
        w.writeCharacters(QString::fromLatin1(item.imageData.toBase64()));
        w.writeEndElement();
    }
    w.writeEndElement();
}

void writeBand(QXmlStreamWriter &w, const ReportBand &band)
{
    w.writeStartElement(QStringLiteral("band"));
    w.writeAttribute(QStringLiteral("kind"), bandKindKey(band.kind));
    w.writeAttribute(QStringLiteral("height"), numberText(band.height));
    // The group attribute is written only for group bands, and startNewPage only for group
    // headers.
    if (band.kind == BandKind::GroupHeader || band.kind == BandKind::GroupFooter) {
        w.writeAttribute(QStringLiteral("group"), band.groupField);
    }
    if (band.kind == BandKind::GroupHeader) {
        w.writeAttribute(QStringLiteral("startNewPage"), boolText(band.startNewPage));
    }
    for (const ReportItem &item : band.items) {
        writeItem(w, item);
    }
    w.writeEndElement();
}

// ---- reading ---------------------------------------------------------------------------

class TemplateReader {
public:
    explicit TemplateReader(const QByteArray &xml) : m_xml(xml) {}

    bool read(ReportTemplate *report, QString *error)
    {
        // readNextStartElement skips the XML declaration and stops at the first element.
        if (m_xml.readNextStartElement()) {
            if (m_xml.name() != kRoot) {
                fail(QStringLiteral("根元素是 <%1>，不是报表模板 <%2>").arg(m_xml.name().toString(), kRoot));
            } else {
                readRoot(report);
            }
        } else if (!m_xml.hasError()) {
            fail(QStringLiteral("文件中没有报表模板"));
        }
        // Any error, raised by fail or by the XML parser itself, becomes this message with its
        // position.
        if (m_xml.hasError()) {
            *error = QStringLiteral("第 %1 行第 %2 列：%3")
                         .arg(m_xml.lineNumber())
                         .arg(m_xml.columnNumber())
                         .arg(m_xml.errorString());
            return false;
        }
        // Sorting puts the bands in output order, whatever their order in the file.
        report->normalize();
        return true;
    }

private:
    // Only the first error is kept, so the message points at the first problem and later calls
    // cannot overwrite it.
    void fail(const QString &message)
    {
        if (!m_xml.hasError()) {
            m_xml.raiseError(message);
        }
    }

    // A missing attribute reads as an empty string.
    QString attr(const char *name) const
    {
        return m_xml.attributes().value(QLatin1String(name)).toString();
    }

    bool has(const char *name) const
    {
        return m_xml.attributes().hasAttribute(QLatin1String(name));
    }

    // Every number of a report file is bounded: a size, position or count beyond what
    // a page can use would stall or break the engine that lays it out.
    double number(const char *name, double fallback, double minimum, double maximum)
    {
        // A missing attribute gives the fallback without a check. A bad value records an error and
        // also returns the fallback, so reading can unwind. For example, x="abc" fails, and so
        // does x="20000" against a maximum of 10000.
        if (!has(name)) return fallback;
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < minimum || v > maximum) {
            fail(QStringLiteral("属性 %1 的值“%2”无效（应在 %3 到 %4 之间）")
                     .arg(QLatin1String(name), attr(name).left(40), numberText(minimum), numberText(maximum)));
            return fallback;
        }
        return v;
    }

    int integer(const char *name, int fallback, int minimum, int maximum)
    {
        // The bounds check happens on the double before truncation toward zero, so
        // pixelSize="12.7" becomes 12.
        return static_cast<int>(number(name, fallback, minimum, maximum));
    }

    bool flag(const char *name, bool fallback)
    {
        if (!has(name)) return fallback;
        const QString v = attr(name);
        // Only these four spellings are accepted; any other value is an error.
        if (v == QLatin1String("true") || v == QLatin1String("1")) return true;
        if (v == QLatin1String("false") || v == QLatin1String("0")) return false;
        fail(QStringLiteral("属性 %1 的值“%2”不是 true 或 false").arg(QLatin1String(name), v));
        return fallback;
    }

    QColor colour(const char *name, const QColor &fallback)
    {
        if (!has(name)) return fallback;
        // QColor::fromString takes forms such as "#rrggbb" and named colours; anything it rejects
        // is an error.
        const QColor c = QColor::fromString(attr(name));
        if (!c.isValid()) {
            fail(QStringLiteral("属性 %1 的值“%2”不是颜色").arg(QLatin1String(name), attr(name)));
            return fallback;
        }
        return c;
    }

    void readRoot(ReportTemplate *report)
    {
        // A missing version reads as 1.
        const double version = number("version", kFormatVersion, 1, kMaxVersion);
        if (version > kFormatVersion) {
            fail(QStringLiteral("报表格式版本 %1 比本程序新").arg(version));
            return;
        }
        report->title = attr("title");
        // The loop stops at the first error, so nothing after it is read.
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("page")) {
                readPage(&report->page);
            } else if (m_xml.name() == QLatin1String("band")) {
                ReportBand band;
                readBand(&band);
                report->bands.append(band);
            } else {
                fail(QStringLiteral("未知元素 <%1>").arg(m_xml.name().toString()));
            }
        }
    }

    void readPage(PageSettings *page)
    {
        if (has("paper") && !paperFromKey(attr("paper"), &page->paper)) {
            fail(QStringLiteral("未知纸张“%1”").arg(attr("paper")));
        }
        // Width and height are read for any paper and kept in customSize; missing values keep the
        // current size.
        page->customSize = QSizeF(number("width", page->customSize.width(), 1, kMaxPaper),
                                  number("height", page->customSize.height(), 1, kMaxPaper));
        const QString orientation = attr("orientation");
        if (orientation == QLatin1String("landscape")) {
            page->orientation = QPageLayout::Landscape;
        } else if (orientation.isEmpty() || orientation == QLatin1String("portrait")) {
            page->orientation = QPageLayout::Portrait;
        } else {
            fail(QStringLiteral("未知纸张方向“%1”").arg(orientation));
        }
        // Each missing margin defaults to 10 mm.
        page->margins = QMarginsF(number("marginLeft", 10, 0, kMaxMargin), number("marginTop", 10, 0, kMaxMargin),
                                  number("marginRight", 10, 0, kMaxMargin),
                                  number("marginBottom", 10, 0, kMaxMargin));
        // A page has no children that are used, so the reader moves past its end tag and the next
        // sibling can be read.
        m_xml.skipCurrentElement();
    }

    void readBand(ReportBand *band)
    {
        // The kind is checked first, because the rest of the band depends on it.
        if (!bandKindFromKey(attr("kind"), &band->kind)) {
            fail(QStringLiteral("未知带区类型“%1”").arg(attr("kind")));
            return;
        }
        band->height = number("height", band->height, 0, kMaxLength);
        band->groupField = attr("group");
        // startNewPage is read for every band kind, not only group headers.
        band->startNewPage = flag("startNewPage", false);
        // A group band without a field would have no group to follow, so it is an error.
        if ((band->kind == BandKind::GroupHeader || band->kind == BandKind::GroupFooter)
            && band->groupField.isEmpty()) {
            fail(QStringLiteral("分组带区缺少分组字段 group"));
            return;
        }
        // The loop consumes everything up to </band>, because readNextStartElement returns false
        // at the band's end tag.
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            if (m_xml.name() == QLatin1String("item")) {
                ReportItem item;
                readItem(&item);
                band->items.append(item);
            } else {
                fail(QStringLiteral("带区中的未知元素 <%1>").arg(m_xml.name().toString()));
            }
        }
    }

    void readItem(ReportItem *item)
    {
        if (!itemKindFromKey(attr("kind"), &item->kind)) {
            fail(QStringLiteral("未知项目类型“%1”").arg(attr("kind")));
            return;
        }
        item->name = attr("name");
        item->x = number("x", 0, -kMaxLength, kMaxLength);
        item->y = number("y", 0, -kMaxLength, kMaxLength);
        // Missing width and height keep the struct defaults of 30 x 6 mm.
        item->width = number("width", item->width, 0, kMaxLength);
        item->height = number("height", item->height, 0, kMaxLength);
        item->field = attr("field");
        item->color = colour("color", item->color);
        // A missing fill gives an invalid colour, which means no fill.
        item->fill = colour("fill", QColor());
        item->lineWidth = number("lineWidth", item->lineWidth, 0, kMaxLineWidth);
        item->border = flag("border", false);
        item->wordWrap = flag("wordWrap", false);
        // Alignment is read for every kind; missing values give left and vertically centred.
        item->alignment = readAlignment();
        while (!m_xml.hasError() && m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == QLatin1String("font")) {
                readFont(&item->font);
            } else if (name == QLatin1String("format")) {
                readFormat(&item->format);
            } else if (name == QLatin1String("text")) {
                // readElementText reads up to and including </text>.
                item->text = m_xml.readElementText();
            } else if (name == QLatin1String("image")) {
                // keepAspect is an attribute of the <image> element, not of <item>.
                item->keepAspect = flag("keepAspect", true);
                item->imageData = QByteArray::fromBase64(m_xml.readElementText().toLatin1());
            } else {
                fail(QStringLiteral("项目中的未知元素 <%1>").arg(name.toString()));
            }
        }
    }

    Qt::Alignment readAlignment()
    {
        Qt::Alignment a;
        const QString h = attr("halign");
        if (h.isEmpty() || h == QLatin1String("left")) a |= Qt::AlignLeft;
        else if (h == QLatin1String("center")) a |= Qt::AlignHCenter;
        else if (h == QLatin1String("right")) a |= Qt::AlignRight;
        else if (h == QLatin1String("justify")) a |= Qt::AlignJustify;
        else fail(QStringLiteral("未知水平对齐“%1”").arg(h));
        const QString v = attr("valign");
        if (v.isEmpty() || v == QLatin1String("center")) a |= Qt::AlignVCenter;
        else if (v == QLatin1String("top")) a |= Qt::AlignTop;
        else if (v == QLatin1String("bottom")) a |= Qt::AlignBottom;
        else fail(QStringLiteral("未知垂直对齐“%1”").arg(v));
        return a;
    }

    void readFont(ItemFont *font)
    {
        if (has("family")) font->family = attr("family");
        // The font size must lie between 1 and 1000 pixels.
        font->pixelSize = integer("pixelSize", font->pixelSize, 1, kMaxPixelSize);
        font->bold = flag("bold", false);
        font->italic = flag("italic", false);
        font->underline = flag("underline", false);
        m_xml.skipCurrentElement();
    }

    void readFormat(ValueFormat *format)
    {
        const QString kind = attr("kind");
        if (kind == QLatin1String("number")) format->kind = FormatKind::Number;
        else if (kind == QLatin1String("date")) format->kind = FormatKind::Date;
        else if (kind.isEmpty() || kind == QLatin1String("none")) format->kind = FormatKind::None;
        else fail(QStringLiteral("未知格式“%1”").arg(kind));
        // Decimals, thousands and pattern are read whatever the kind; the writer emits only the
        // ones for its kind.
        format->decimals = integer("decimals", format->decimals, 0, kMaxDecimals);
        format->thousands = flag("thousands", false);
        format->pattern = attr("pattern");
        m_xml.skipCurrentElement();
    }

    QXmlStreamReader m_xml;
};

} // namespace

bool parseReportTemplate(const QByteArray &xml, ReportTemplate *report, QString *error)
{
    // The template is parsed into a local copy, so a failed parse never touches *report.
    ReportTemplate parsed;
    QString message;
    if (!TemplateReader(xml).read(&parsed, &message)) {
        if (error) *error = message;
        return false;
    }
    *report = parsed;
    return true;
}

QByteArray serializeReportTemplate(const ReportTemplate &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The output is indented by two spaces per level.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute(QStringLiteral("version"), QString::number(kFormatVersion));
    // An empty title is left out and reads back as empty.
    if (!report.title.isEmpty()) w.writeAttribute(QStringLiteral("title"), report.title);

    const PageSettings &page = report.page;
    w.writeEmptyElement(QStringLiteral("page"));
    // Width and height go into the file only for a custom paper.
    w.writeAttribute(QStringLiteral("paper"), paperKey(page.paper));
    if (page.paper == QPageSize::Custom) {
        w.writeAttribute(QStringLiteral("width"), numberText(page.customSize.width()));
        w.writeAttribute(QStringLiteral("height"), numberText(page.customSize.height()));
    }
    w.writeAttribute(QStringLiteral("orientation"), page.orientation == QPageLayout::Landscape
                                                        ? QStringLiteral("landscape")
                                                        : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("marginLeft"), numberText(page.margins.left()));
    w.writeAttribute(QStringLiteral("marginTop"), numberText(page.margins.top()));
    w.writeAttribute(QStringLiteral("marginRight"), numberText(page.margins.right()));
    w.writeAttribute(QStringLiteral("marginBottom"), numberText(page.margins.bottom()));

    // Bands are written in their current order; the reader normalizes the order again.
    for (const ReportBand &band : report.bands) {
        writeBand(w, band);
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool loadReportTemplate(const QString &path, ReportTemplate *report, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法打开报表文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    QString message;
    // A parse error is prefixed with the file's path.
    if (!parseReportTemplate(file.readAll(), report, &message)) {
        if (error) *error = QStringLiteral("报表文件“%1”已损坏，%2").arg(path, message);
        return false;
    }
    return true;
}

bool saveReportTemplate(const ReportTemplate &report, const QString &path, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failure at
    // open, write or commit reports the file's errorString.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(serializeReportTemplate(report)) < 0
        || !file.commit()) {
        if (error) *error = QStringLiteral("无法保存报表文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace tabulon::report
