// The .xlsx export: a minimal Office Open XML package (content types, relationships,
// workbook, styles, one sheet) written through ZipWriter, the sheet's XML produced
// row by row and compressed as it goes, texts as inline strings, so that neither the
// rows nor their strings are held.
#include "platform/spreadsheet/ExportWriters.h"

#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/SheetStream.h"
#include "platform/spreadsheet/Utf8Text.h"
#include "platform/spreadsheet/WriterSupport.h"
#include "platform/spreadsheet/ZipWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tabulon::spreadsheet {

namespace {

using namespace writers;

// Excel's sheet limits. Row 0 is the title row, so at most kMaxRows - 1 data rows fit.
constexpr qint64 kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The sheet buffer goes to the zip once it holds 256 KiB.
constexpr qsizetype kFlushBytes = 1 << 18;

// Cell styles of styles.xml.
constexpr int kTitleStyle = 1;
// These are indices into cellXfs of kStyles: 0 plain, 1 bold font, 2 built-in number format 2, and
// 3 the custom format 164. numberCell writes the index as a single digit, so the indices must stay
// below 10.
constexpr int kFixed2Style = 2;
constexpr int kDateTimeStyle = 3;

// Content types of the five XML parts writeXlsx writes. The part names here must match the entry
// names it uses.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

const char kPackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// rId1 is the sheet that the workbook's sheet element names through r:id, and rId2 links the
// styles.
const char kWorkbookRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The cellXfs entries follow the order of the style constants above. Font 0 is plain and font 1
// bold.
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/></numFmts>"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"4\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"2\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Writes _xHHHH_ with four upper-case hex digits, always 7 bytes. For example, U+0001 becomes
// _x0001_.
char *putHex4(char *p, char16_t u)
{
    static const char digits[] = "0123456789ABCDEF";
    *p++ = '_';
    *p++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = digits[(u >> shift) & 0xF];
    *p++ = '_';
    return p;
}

// A cell's text in XML: markup characters as references, a CR as &#13; (a plain CR
// would be read as LF), characters XML cannot hold as _xHHHH_, and an underscore that
// would read as the start of such an escape as _x005F_.
// At most 7 bytes per character.
char *putXmlText(char *p, QStringView s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        // ASCII is escaped as needed. Other BMP characters take 2 or 3 UTF-8 bytes and a surrogate
        // pair takes 4, all within the 7-byte bound per UTF-16 unit.
        if (c < 0x80) {
            switch (c) {
            case u'&': p = utf8::put(p, "&amp;", 5); continue;
            case u'<': p = utf8::put(p, "&lt;", 4); continue;
            case u'>': p = utf8::put(p, "&gt;", 4); continue;
            case u'\r': p = utf8::put(p, "&#13;", 5); continue;
            case u'\t': case u'\n': *p++ = char(c); continue;
            case u'_':
                // A literal _x0041_ is written as _x005F_x0041_. The first underscore becomes its
                // own escape, so a reader that decodes escapes gets the text back unchanged.
                if (i + 6 < n && s[i + 1] == u'x' && isHex(s[i + 2].unicode()) && isHex(s[i + 3].unicode())
                    && isHex(s[i + 4].unicode()) && isHex(s[i + 5].unicode()) && s[i + 6] == u'_') {
                    p = putHex4(p, u'_');
                    continue;
                }
                break;
            default:
                // Other control characters cannot appear in XML 1.0, so they are written as
                // escapes.
                if (c < 0x20) {
                    p = putHex4(p, c);
                    continue;
                }
            }
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1].unicode() >= 0xDC00
                   && s[i + 1].unicode() < 0xE000) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
            // four bytes. The ++i below consumes the low surrogate.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1].unicode()) - 0xDC00);
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
            ++i;
        } else if ((c >= 0xD800 && c < 0xE000) || c == 0xFFFE || c == 0xFFFF) {
            p = putHex4(p, c); // no character of XML
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p;
}

void appendXmlText(QByteArray &out, QStringView s)
{
    const qsizetype at = out.size();
    // The array grows to the worst case of 7 bytes per unit, then shrinks to what was written.
    out.resize(at + s.size() * 7);
    out.resize(putXmlText(out.data() + at, s) - out.data());
}

// putXmlText for a text given as well-formed UTF-8 bytes: the same bytes out (the
// characters it escapes are ASCII, U+FFFE and U+FFFF). At most 7 bytes per byte.
char *putXmlText(char *p, QByteArrayView s)
{
    const auto *b = reinterpret_cast<const unsigned char *>(s.data());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        if (c >= 0x80) {
            // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8 and are escaped as in the
            // QStringView form. Every other non-ASCII byte is copied, so multi-byte characters
            // stay whole.
            if (c == 0xEF && i + 2 < n && b[i + 1] == 0xBF && (b[i + 2] == 0xBE || b[i + 2] == 0xBF)) {
                p = putHex4(p, b[i + 2] == 0xBE ? u'\xFFFE' : u'\xFFFF');
                i += 2;
                continue;
            }
            *p++ = char(c);
            continue;
        }
        switch (c) {
        case '&': p = utf8::put(p, "&amp;", 5); continue;
        case '<': p = utf8::put(p, "&lt;", 4); continue;
        case '>': p = utf8::put(p, "&gt;", 4); continue;
        case '\r': p = utf8::put(p, "&#13;", 5); continue;
        case '\t': case '\n': *p++ = char(c); continue;
        case '_':
            if (i + 6 < n && b[i + 1] == 'x' && isHex(b[i + 2]) && isHex(b[i + 3]) && isHex(b[i + 4])
                && isHex(b[i + 5]) && b[i + 6] == '_') {
                p = putHex4(p, u'_');
                continue;
            }
            break;
        default:
            if (c < 0x20) {
                p = putHex4(p, c);
                continue;
            }
        }
        *p++ = char(c);
    }
    return p;
}

// Leading or trailing whitespace needs xml:space="preserve", or readers may strip it.
bool needsPreserve(QStringView s)
{
    auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    return !s.isEmpty() && (space(s.front()) || space(s.back()));
}

bool needsPreserve(QByteArrayView s)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return !s.isEmpty() && (space(s.front()) || space(s.back()));
}

// Copies a string literal without its terminating NUL. N is deduced from the array.
template <qsizetype N>
char *put(char *p, const char (&literal)[N])
{
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

char *putNumber(char *p, qint64 v)
{
    // 24 bytes hold any qint64, which takes at most 20 characters with the sign.
    return std::to_chars(p, p + 24, v).ptr;
}

// At most 32 bytes.
char *putCellStart(char *p, qint64 row, int col, bool gap)
{
    // The r attribute is written only after a left-out cell. A c without r takes the column after
    // the previous one, so r is needed only where a column was skipped.
    p = put(p, "<c");
    if (gap) {
        p = put(p, " r=\"");
        char letters[4];
        int k = 0;
        // The column number is written in bijective base 26, least significant letter first.
        // Column 27 gives c = 28, letter B, then c = 1, letter A, read back as AB. 16384 columns
        // need at most 3 letters.
        for (int c = col + 1; c > 0 && k < 4; c = (c - 1) / 26)
            letters[k++] = char('A' + (c - 1) % 26);
        while (k > 0)
            *p++ = letters[--k];
        p = putNumber(p, row + 1);
        *p++ = '"';
    }
    return p;
}

// The serial of a text "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd" holding a valid date and
// time, as numericValue gives it for that text; std::nullopt for any other text.
std::optional<double> canonicalSerial(QByteArrayView s)
{
    const auto parts = canonicalDateTime(s);
    return parts ? excelSerialFromParts(parts->date, parts->seconds) : std::nullopt;
}

// The sheet's XML, gathered into pieces that go to the zip entry as they fill.
class SheetPart {
public:
    // The buffer starts at twice the flush size, so one just under the limit still has room for
    // the next row.
    explicit SheetPart(ZipWriter &zip) : m_zip(zip) { m_buf.resize(2 * kFlushBytes); }
    // Room for `n` more bytes; commit() says where the writing ended.
    char *reserve(qsizetype n)
    {
        if (m_used + n > m_buf.size())
            m_buf.resize(std::max(2 * m_buf.size(), m_used + n));
        return m_buf.data() + m_used;
    }
    void commit(char *end) { m_used = end - m_buf.constData(); }
    void append(QByteArrayView bytes)
    {
        char *p = reserve(bytes.size());
        std::memcpy(p, bytes.data(), size_t(bytes.size()));
        commit(p + bytes.size());
    }
    // Writes only once 256 KiB are gathered. Returns false only when the zip write failed.
    bool flushIfFull() { return m_used < kFlushBytes || flush(); }
    bool flush()
    {
        // m_used is reset even when the write failed, so the caller must stop on false.
        const bool ok = m_zip.write(m_buf.constData(), m_used);
        m_used = 0;
        return ok;
    }

    template <typename Text>
    void textCell(qint64 row, int col, bool gap, Text text, bool title)
    {
        // The fixed markup takes at most 94 bytes: cell start 32, title style, type and tags, and
        // the preserve attribute. putXmlText adds at most 7 bytes per text unit.
        char *p = reserve(96 + text.size() * 7);
        p = putCellStart(p, row, col, gap);
        if (title)
            p = put(p, " s=\"1\"");
        p = put(p, " t=\"inlineStr\"><is><t");
        if (needsPreserve(text))
            p = put(p, " xml:space=\"preserve\"");
        *p++ = '>';
        p = putXmlText(p, text);
        commit(put(p, "</t></is></c>"));
    }

    void numberCell(qint64 row, int col, bool gap, double value, int style)
    {
        char *p = reserve(96);
        p = putCellStart(p, row, col, gap);
        if (style) {
            p = put(p, " s=\"");
            *p++ = char('0' + style);
            *p++ = '"';
        }
        p = put(p, "><v>");
        // Date-times in range are written as days plus at most ten decimals of the day. One second
        // past midnight gives fraction (1e10 + 43200) / 86400 = 115741, six digits, so four zeros
        // are padded: .0000115741. Noon gives 5000000000, trimmed to .5.
        if (style == kDateTimeStyle && value >= 0 && value < 3e6) {
            // A date to the second: whole days and ten decimals of the day (an error
            // far below a second), without the cost of the shortest exact form.
            const qint64 total = std::llround(value * 86400.0);
            p = putNumber(p, total / 86400);
            if (const qint64 seconds = total % 86400) {
                // Adding half a day's seconds rounds to the nearest unit. The fraction is never
                // zero here, so the trailing-zero loop ends.
                qint64 fraction = (seconds * 10000000000LL + 43200) / 86400;
                int digits = 10;
                while (fraction % 10 == 0) {
                    fraction /= 10;
                    --digits;
                }
                *p++ = '.';
                char buf[12];
                const char *end = std::to_chars(buf, buf + sizeof buf, fraction).ptr;
                // Leading zeros that to_chars leaves out are written back, so the digits sit at
                // the right decimal places.
                for (qsizetype pad = digits - (end - buf); pad > 0; --pad)
                    *p++ = '0';
                std::memcpy(p, buf, size_t(end - buf));
                p += end - buf;
            }
        } else if (value == 0)
            *p++ = '0';
        else if (std::floor(value) == value && std::fabs(value) < 1e15)
            p = putNumber(p, qint64(value));
        else
            p = std::to_chars(p, p + 32, value).ptr;
        commit(put(p, "</v></c>"));
    }

    void rowStart(qint64 row)
    {
        char *p = reserve(32);
        p = put(p, "<row r=\"");
        p = putNumber(p, row + 1);
        commit(put(p, "\">"));
    }

private:
    ZipWriter &m_zip;
    QByteArray m_buf;
    qsizetype m_used = 0;
};

} // namespace

SheetError writeXlsx(const ExportTable &table, const QString &path)
{
    // The column limit is checked before anything is created.
    if (table.columns.size() > kMaxColumns)
        return tooManyColumns(QStringLiteral("Excel电子表格(.xlsx)"), kMaxColumns);
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        ZipWriter zip(file);
        auto zipFailure = [&](SheetError::Code code) {
            return SheetError::make(code, code == SheetError::CannotCreate
                                              ? cannotCreateMessage(file, zip.errorString())
                                              : writeFailedMessage(file, zip.errorString()));
        };
        if (!zip.open())
            return zipFailure(SheetError::CannotCreate);
        QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                              "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                              "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                              "<bookViews><workbookView/></bookViews><sheets><sheet name=\"";
        // The sheet name is cut to 31 characters, and an empty name becomes Sheet1.
        appendXmlText(workbook, (table.sheetName.isEmpty() ? QStringLiteral("Sheet1") : table.sheetName).left(31));
        workbook += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        // The fixed parts are written whole first. The sheet entry comes last, because it stays
        // open while rows are streamed into it.
        for (const auto &[name, bytes] :
             {std::pair{QStringLiteral("[Content_Types].xml"), QByteArray(kContentTypes)},
              std::pair{QStringLiteral("_rels/.rels"), QByteArray(kPackageRels)},
              std::pair{QStringLiteral("xl/workbook.xml"), workbook},
              std::pair{QStringLiteral("xl/_rels/workbook.xml.rels"), QByteArray(kWorkbookRels)},
              std::pair{QStringLiteral("xl/styles.xml"), QByteArray(kStyles)}})
            if (!zip.beginEntry(name) || !zip.write(bytes) || !zip.endEntry())
                return zipFailure(SheetError::WriteFailed);

        if (!zip.beginEntry(QStringLiteral("xl/worksheets/sheet1.xml")))
            return zipFailure(SheetError::WriteFailed);
        QByteArray b = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                       "<sheetFormatPr defaultRowHeight=\"15\"/>";
        if (!table.columns.isEmpty()) {
            b += "<cols>";
            for (qsizetype c = 0; c < table.columns.size(); ++c) {
                const ExportColumn &col = table.columns.at(c);
                // The width is the title's display width plus 2, kept within 9..60. Date-time
                // columns get at least 20, so yyyy-mm-dd hh:mm:ss fits.
                int width = std::clamp(displayWidth(col.title) + 2, 9, 60);
                if (col.kind == ColumnKind::DateTime)
                    width = std::max(width, 20);
                b += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" + QByteArray::number(c + 1)
                    + "\" width=\"" + QByteArray::number(width) + "\" customWidth=\"1\"/>";
            }
            b += "</cols>";
        }
        b += "<sheetData>";
        SheetPart sheet(zip);
        sheet.append(b);
        // Row 0 holds the titles in bold. An empty title leaves its cell out, so the next title
        // names its place.
        sheet.rowStart(0);
        for (qsizetype c = 0; c < table.columns.size(); ++c)
            if (!table.columns.at(c).title.isEmpty())
                sheet.textCell(0, int(c), c > 0 && table.columns.at(c - 1).title.isEmpty(),
                               QStringView(table.columns.at(c).title), true);
        sheet.append("</row>");

        SheetError failure;
        // The 0-based sheet row of the next data row, since the title row took 0.
        qint64 r = 1;
        bool gap = false;   // the cell before was left out: the next one names its place
        // A value of the QVariant rows, or a raw cell the fast path below does not take.
        auto valueCell = [&](int c, const QVariant &v) {
            const ColumnKind kind = table.columns.at(c).kind;
            // Values with a number form are written as numbers: Integer columns rounded, Float
            // columns with two decimals, and DateTime as serials in the date-time style.
            if (const auto num = numericValue(kind, v)) {
                const int style = kind == ColumnKind::Float ? kFixed2Style
                    : kind == ColumnKind::DateTime           ? kDateTimeStyle
                                                             : 0;
                sheet.numberCell(r, c, gap, kind == ColumnKind::Integer ? std::round(*num) : *num, style);
                gap = false;
                return true;
            }
            const QString text = shownText(kind, v);
            // Longer texts fail the export. The row is reported 1-based, as the sheet shows it.
            if (text.size() > kMaxCellChars) {
                failure = tooLongText(r + 1, table.columns.at(c).title, text.size());
                return false;
            }
            // Empty text writes no cell and sets gap, so the next cell gives its reference.
            if (text.isEmpty()) {
                gap = true;
                return true;
            }
            sheet.textCell(r, c, gap, QStringView(text), false);
            gap = false;
            return true;
        };
        // What valueCell(c, rawValue(cell)) writes, for the cells the engine gives most
        // often, without a QVariant or a QString; false for any other cell.
        char digits[24];
        auto rawCell = [&](int c, const RawCell &cell) {
            const ColumnKind kind = table.columns.at(c).kind;
            auto number = [&](double v, int style) {
                sheet.numberCell(r, c, gap, v, style);
                gap = false;
                return true;
            };
            auto text = [&](QByteArrayView t) {
                if (t.isEmpty()) {
                    gap = true;
                    return true;
                }
                sheet.textCell(r, c, gap, t, false);
                gap = false;
                return true;
            };
            // Null writes nothing, like an empty text.
            if (cell.type == RawCell::Null) {
                gap = true;
                return true;
            }
            switch (kind) {
            case ColumnKind::Integer:
            case ColumnKind::Float: {
                const int style = kind == ColumnKind::Float ? kFixed2Style : 0;
                if (cell.type == RawCell::Integer)
                    return number(double(cell.integer), style);
                // Non-finite reals are left to valueCell.
                if (cell.type == RawCell::Real && std::isfinite(cell.real))
                    return number(kind == ColumnKind::Integer ? std::round(cell.real) : cell.real, style);
                return false;
            }
            case ColumnKind::DateTime:
                // Only texts in the canonical date forms are converted here. Any other text goes
                // through valueCell.
                if (cell.type == RawCell::Text)
                    if (const auto serial = canonicalSerial(cell.text))
                        return number(*serial, kDateTimeStyle);
                return false;
            case ColumnKind::Text:
                // Text is copied as bytes only when it is within the length limit and well-formed
                // UTF-8. Otherwise valueCell converts and checks it.
                if (cell.type == RawCell::Text && cell.text.size() <= kMaxCellChars && utf8::isWellFormed(cell.text))
                    return text(cell.text);
                if (cell.type == RawCell::Integer)
                    return text(QByteArrayView(digits, std::to_chars(digits, digits + sizeof digits, cell.integer).ptr));
                return false;
            case ColumnKind::Boolean:
                // 0 is False, and 1 and -1 are True. Other integers go through valueCell.
                if (cell.type == RawCell::Integer && (cell.integer == 0 || cell.integer == 1 || cell.integer == -1))
                    return text(cell.integer == 0 ? QByteArrayView("False") : QByteArrayView("True"));
                return false;
            }
            return false;
        };
        auto tooMany = [&] {
            failure = tooManyRecords(ExportFormat::Xlsx);
        };
        // Closes the row and passes the buffer to the zip once it is full. Returns false when that
        // write failed.
        auto endRow = [&] {
            sheet.append("</row>");
            ++r;
            return sheet.flushIfFull();
        };
        // Raw rows take precedence when given. Each raw row must hold a cell for every column,
        // since row.at(c) is read for all of them.
        if (table.rawRows) {
            QList<RawCell> row;
            while (table.rawRows(row)) {
                // Checked before the row is written. r reaches kMaxRows only when the sheet is
                // full, so a further row fails the export.
                if (r >= kMaxRows) {
                    tooMany();
                    break;
                }
                sheet.rowStart(r);
                gap = false;
                // The loop stops at the first cell that sets failure, and the rest of the row is
                // not written.
                for (qsizetype c = 0; c < table.columns.size() && !failure; ++c)
                    if (!rawCell(int(c), row.at(c)))
                        valueCell(int(c), rawValue(row.at(c)));
                if (failure)
                    break;
                if (!endRow())
                    return zipFailure(SheetError::WriteFailed);
            }
            // The table's own end state is checked only when no failure was set here.
            if (!failure)
                failure = endOfRows(table);
        } else if (table.rows) {
            QVariantList row;
            for (;;) {
                // row is cleared before each call, so a short row keeps no values from the one
                // before. value(c) gives an invalid QVariant for a missing column.
                row.clear();
                if (!table.rows(row))
                    break;
                if (r >= kMaxRows) {
                    tooMany();
                    break;
                }
                sheet.rowStart(r);
                gap = false;
                for (qsizetype c = 0; c < table.columns.size() && !failure; ++c)
                    valueCell(int(c), row.value(c));
                if (failure)
                    break;
                if (!endRow())
                    return zipFailure(SheetError::WriteFailed);
            }
            if (!failure)
                failure = endOfRows(table);
        }
        if (failure)
            return failure;
        sheet.append("</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                     "header=\"0.3\" footer=\"0.3\"/></worksheet>");
        // The rest of the buffer goes out before the entry is closed and the zip finished.
        if (!sheet.flush() || !zip.endEntry() || !zip.finish())
            return zipFailure(SheetError::WriteFailed);
        return SheetError{};
    });
}

} // namespace tabulon::spreadsheet
