// The .xlsx reader: the workbook's parts through libzip, the sheet's XML read in
// chunks by XmlScanner as rows are asked for. Only the shared strings and the
// cell formats are held; cells are never collected into a grid, so a sheet that names
// a far cell (XFD1, A1048576) costs no more than its cells.
#include "platform/spreadsheet/SheetStream.h"

#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/XmlScanner.h"
#include "platform/spreadsheet/ZipPackage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <vector>

namespace tabulon::spreadsheet {

namespace {

// Row and column counts of an .xlsx sheet. A reference past them, such as a column after XFD, is
// no cell of a sheet, and endCell leaves it out.
constexpr qint64 kRowLimit = 1048576;
constexpr qint64 kColumnLimit = 16384;

SheetError corruptWorkbook(const QString &path)
{
    return SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path));
}

using ooxml::XmlScanner;

// Gives the scanner the bytes it wants from the part; false when the part is unreadable.
bool feed(ooxml::ZipPartReader &in, XmlScanner &xml, QByteArray &chunk)
{
    // Reads chunks until the scanner has the bytes it asked for. A chunk may be longer than what
    // was still wanted, so want can drop below zero and end the loop. An empty chunk means the
    // part has been read to its end, and the scanner is told so through finish().
    for (qsizetype want = xml.bytesWanted(); want > 0; want -= chunk.size()) {
        if (!in.read(chunk))
            return false;
        if (chunk.isEmpty()) {
            xml.finish();
            return true;
        }
        xml.addData(chunk);
    }
    return true;
}

// Feeds a part to `handle` token by token; false when the part is unreadable or no XML.
template <typename Handler>
bool parsePart(const ooxml::ZipPackage &pkg, const QString &part, Handler handle)
{
    // Each call opens its own reader, so the part is read from its start. A part that cannot be
    // opened counts as unreadable.
    ooxml::ZipPartReader in(pkg, part);
    if (!in.isOpen())
        return false;
    XmlScanner xml;
    QByteArray chunk;
    // Pulls tokens until the document ends or fails. NeedData is answered here and never reaches
    // the handler.
    for (;;) {
        const XmlScanner::Token t = xml.next();
        if (t == XmlScanner::NeedData) {
            if (!feed(in, xml, chunk))
                return false;
            continue;
        }
        if (t == XmlScanner::EndDocument)
            return true;
        if (t == XmlScanner::Error)
            return false;
        handle(xml, t);
    }
}

bool readSharedStrings(const ooxml::ZipPackage &pkg, const QString &part, std::vector<QString> &strings)
{
    // A workbook without a shared-string part is still read. The table stays empty, and any cell
    // that refers to it fails in endCell.
    if (part.isEmpty() || !pkg.contains(part))
        return true;
    // Depth of rPh elements. Text inside a phonetic run is a reading, not part of the string, so t
    // elements there are skipped. Rich-text runs each hold a t inside the si, so their texts are
    // joined into one string.
    int phonetic = 0;
    bool inT = false;
    bool inSi = false;
    QByteArray current;
    return parsePart(pkg, part, [&](XmlScanner &r, XmlScanner::Token t) {
        switch (t) {
        case XmlScanner::StartElement:
            if (r.isName("si")) {
                inSi = true;
                current.clear();
            } else if (r.isName("rPh")) {
                ++phonetic;
            } else if (r.isName("t") && inSi && phonetic == 0) {
                inT = true;
            }
            break;
        case XmlScanner::EndElement:
            if (r.isName("si")) {
                // The n-th si becomes strings[n], the index an s-typed cell holds. An si with no t
                // still adds an empty string, which keeps the numbering.
                strings.push_back(ooxml::decodeOoxmlEscapes(QString::fromUtf8(current)));
                inSi = false;
            } else if (r.isName("rPh")) {
                --phonetic;
            } else if (r.isName("t")) {
                inT = false;
            }
            break;
        case XmlScanner::Characters:
            if (inT)
                r.appendText(current);
            break;
        default:
            break;
        }
    });
}

// Only spaces, tabs and line breaks are dropped, the whitespace of XML.
QByteArrayView trimmed(QByteArrayView v)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!v.isEmpty() && space(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && space(v.back()))
        v.chop(1);
    return v;
}

// Surrounding whitespace is ignored. Text that does not start with a number gives 0.
int toInt(const QByteArray &digits)
{
    int v = 0;
    const QByteArrayView t = trimmed(digits);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() ? v : 0;
}

// Per cell style: 0 not a date, 1 date or date-time, 2 time only.
bool readDateStyles(const ooxml::ZipPackage &pkg, const QString &part, std::vector<quint8> &dateKind)
{
    // Without a styles part, dateKind stays empty, and endCell treats every style as no date.
    if (part.isEmpty() || !pkg.contains(part))
        return true;
    // Custom formats by number. The xf elements of cellXfs, in order, give the number format of
    // each style index s. The xf elements under cellStyleXfs are kept out through inCellXfs.
    QHash<int, QString> custom;
    std::vector<int> xfNumFmt;
    bool inCellXfs = false;
    QByteArray id, code;
    const bool ok = parsePart(pkg, part, [&](XmlScanner &r, XmlScanner::Token t) {
        if (t == XmlScanner::StartElement) {
            if (r.isName("numFmt")) {
                r.attribute("numFmtId", id);
                r.attribute("formatCode", code);
                custom.insert(toInt(id), QString::fromUtf8(code));
            } else if (r.isName("cellXfs")) {
                inCellXfs = true;
            } else if (r.isName("xf") && inCellXfs) {
                r.attribute("numFmtId", id);
                xfNumFmt.push_back(toInt(id));
            }
        } else if (t == XmlScanner::EndElement && r.isName("cellXfs")) {
            inCellXfs = false;
        }
    });
    if (!ok)
        return false;
    // A custom format with a built-in format's number is judged by its own code, not as the
    // built-in one.
    for (int fmt : xfNumFmt) {
        bool timeOnly = false;
        const auto c = custom.constFind(fmt);
        const bool date = c != custom.constEnd() ? isDateFormatCode(*c, &timeOnly) : isBuiltinDateFormat(fmt, &timeOnly);
        dateKind.push_back(date ? (timeOnly ? 2 : 1) : 0);
    }
    return true;
}

// "B12" → (11, 1); false when not a cell reference of a sheet.
bool parseCellRef(QByteArrayView ref, qint64 &row, qint64 &col)
{
    // At most four letters are read. A fifth letter stops the loop and then fails as the row
    // number. Letters count in base 26 from 1: XFD gives 24·676 + 6·26 + 4 = 16384, the last
    // column.
    qsizetype i = 0;
    qint64 c = 0;
    while (i < ref.size() && i < 4) {
        char u = ref[i];
        if (u >= 'a' && u <= 'z')
            u = char(u - 'a' + 'A');
        if (u < 'A' || u > 'Z')
            break;
        c = c * 26 + (u - 'A' + 1);
        ++i;
    }
    // Digits with no letters before them, or letters with no digits after them, are no reference.
    if (i == 0 || i == ref.size() || c > kColumnLimit)
        return false;
    qint64 r = 0;
    const auto res = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // The digits must run to the end and lie in 1..1048576, so "B0" and "B12x" both fail.
    if (res.ec != std::errc() || res.ptr != ref.data() + ref.size() || r < 1 || r > kRowLimit)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

QString isoDateText(const QString &iso)
{
    // Three forms are tried in turn: date with time, a date alone (taken at midnight), and a time
    // alone. A text none of them reads is kept as it is.
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(iso, Qt::ISODate), QTime(0, 0));
    if (!dt.isValid()) {
        const QTime t = QTime::fromString(iso, Qt::ISODateWithMs);
        if (t.isValid())
            return t.toString(QStringLiteral("HH:mm:ss"));
        return iso;
    }
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

class XlsxSheetStream final : public SheetStream {
public:
    explicit XlsxSheetStream(const QString &path) : m_path(path) {}

    // The checks run from cheap to costly. The file must exist, carry a zip signature, open as a
    // package and list its sheets. Only then are the strings and styles loaded.
    SheetError open(const QString &sheetName)
    {
        if (!QFileInfo::exists(m_path))
            return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(m_path));
        if (!ole::hasZipSignature(m_path))
            return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(m_path));
        if (SheetError e = m_pkg.open(m_path))
            return e;
        ooxml::WorkbookInfo info;
        if (SheetError e = ooxml::readWorkbookInfo(m_pkg, m_path, info))
            return e;
        QString part;
        // Sheet names are matched without regard to case, and the first match in workbook order
        // wins.
        for (const ooxml::SheetRef &s : info.sheets)
            if (s.name.compare(sheetName, Qt::CaseInsensitive) == 0) {
                part = s.part;
                break;
            }
        if (part.isEmpty())
            return SheetError::make(SheetError::NoSuchSheet,
                                    QStringLiteral("电子表格“%1”中没有名为“%2”的工作表").arg(m_path, sheetName));
        if (!m_pkg.contains(part))
            return corruptWorkbook(m_path);
        // Shared strings and date styles are loaded whole before any row is read, because cells
        // refer to both by index.
        if (!readSharedStrings(m_pkg, info.sharedStringsPart, m_strings))
            return corruptWorkbook(m_path);
        if (!readDateStyles(m_pkg, info.stylesPart, m_dateKind))
            return corruptWorkbook(m_path);
        m_date1904 = info.date1904;
        // The sheet part stays open for the stream's life, and next() reads it a chunk at a time.
        m_part = std::make_unique<ooxml::ZipPartReader>(m_pkg, part);
        if (!m_part->isOpen())
            return corruptWorkbook(m_path);
        return {};
    }

    bool next(SheetRow &row) override
    {
        // Once an error is held, the stream gives no more rows.
        if (!m_error.ok())
            return false;
        // Tokens are handled one at a time until a row is ready. A single token finishes at most
        // one row, so m_ready is taken here before another can be built.
        while (!m_hasReady) {
            // At the document's end, a row whose end tag never came is still handed on, once.
            // After that m_current is empty and next returns false.
            if (m_ended) {
                if (m_current.isEmpty())
                    return false;
                finishRow();
                break;
            }
            const XmlScanner::Token token = m_xml.next();
            switch (token) {
            case XmlScanner::NeedData:
                if (!feed(*m_part, m_xml, m_chunk))
                    return fail(corruptWorkbook(m_path));
                continue;
            case XmlScanner::Error:
                return fail(corruptWorkbook(m_path));
            case XmlScanner::EndDocument:
                m_ended = true;
                continue;
            default:
                if (!handle(token))
                    return false;
            }
        }
        // m_ready is reset after the move, so the next row starts from empty fields.
        row = std::move(m_ready);
        m_ready = SheetRow{};
        m_hasReady = false;
        return true;
    }

    // How much of the sheet part has been read so far, and its size, as the part reader counts
    // them.
    ReadProgress progress() const override { return {m_part->done(), m_part->size()}; }

private:
    bool handle(XmlScanner::Token token)
    {
        switch (token) {
        case XmlScanner::StartElement: {
            // Only cells inside sheetData count. Elements before it are passed over.
            if (m_xml.isName("sheetData")) {
                m_inSheetData = true;
            } else if (!m_inSheetData) {
                break;
            } else if (m_xml.isName("c")) {
                // Defaults for a cell without r: the row being read (or -1 outside a row, which
                // endCell drops) and the column after the last cell. For example, cells after B3
                // with no r go to C3, then D3. An empty r counts as absent.
                qint64 rr = m_inRow ? m_row : -1, cc = m_col + 1;
                if (m_xml.attribute("r", m_attr) && !m_attr.isEmpty() && !parseCellRef(m_attr, rr, cc))
                    cc = kColumnLimit; // no cell of a sheet: left out
                m_cellRow = rr;
                m_col = cc;
                m_xml.attribute("t", m_type);
                // The style index comes from s. It is 0 when s is absent.
                m_style = m_xml.attribute("s", m_attr) ? toInt(m_attr) : 0;
                // The value buffers are emptied but keep their capacity, since every cell reuses
                // them.
                m_value.resize(0);
                m_inline.resize(0);
                m_hasValue = m_hasFormula = false;
                m_inCell = true;
            } else if (m_xml.isName("row")) {
                qint64 n = 0;
                const bool ok = m_xml.attribute("r", m_attr)
                    && std::from_chars(m_attr.constData(), m_attr.constData() + m_attr.size(), n).ec == std::errc();
                // A row without a usable r follows the previous one. A number past the limit is
                // clamped to kRowLimit, where endCell drops its cells. m_col is reset so the row's
                // first cell without r is column 0.
                m_row = ok && n >= 1 ? std::min(n - 1, kRowLimit) : m_row + 1;
                m_col = -1;
                m_inRow = true;
            } else if (m_xml.isName("v") && m_inCell) {
                m_inV = m_hasValue = true;
            } else if (m_xml.isName("f") && m_inCell) {
                m_hasFormula = true;
            } else if (m_xml.isName("is") && m_inCell) {
                m_inIs = true;
            } else if (m_xml.isName("rPh")) {
                // Phonetic runs of inline strings are left out, as in the shared strings.
                ++m_phonetic;
            } else if (m_xml.isName("t") && m_inIs && m_phonetic == 0) {
                m_inT = true;
            }
            break;
        }
        case XmlScanner::EndElement: {
            if (m_xml.isName("c") && m_inCell) {
                m_inCell = false;
                return endCell();
            } else if (m_xml.isName("v")) {
                m_inV = false;
            } else if (m_xml.isName("row")) {
                m_inRow = false;
                // A row's cells are handed on at its end tag. A row that gave no text yields no
                // SheetRow, so empty rows are skipped.
                if (!m_current.isEmpty())
                    finishRow();
            } else if (m_xml.isName("sheetData")) {
                m_inSheetData = false;
            } else if (m_xml.isName("is")) {
                m_inIs = false;
            } else if (m_xml.isName("t")) {
                m_inT = false;
            } else if (m_xml.isName("rPh")) {
                --m_phonetic;
            }
            break;
        }
        case XmlScanner::Characters:
            // The text of v and the text of t inside is go to separate buffers, because the cell
            // type decides which one is used.
            if (m_inV)
                m_xml.appendText(m_value);
            else if (m_inT)
                m_xml.appendText(m_inline);
            break;
        default:
            break;
        }
        return true;
    }

    bool endCell()
    {
        // This covers cells whose reference failed to parse (column kColumnLimit), cells outside a
        // row that have no r, and rows clamped to the limit.
        if (m_cellRow < 0 || m_cellRow >= kRowLimit || m_col < 0 || m_col >= kColumnLimit)
            return true; // outside any sheet
        const QByteArrayView value = trimmed(m_value);
        // A formula whose result was not saved has no value to show. str and inlineStr cells are
        // let through, since they are texts.
        if (m_hasFormula && (!m_hasValue || value.isEmpty()) && m_type != "str" && m_type != "inlineStr")
            return fail(SheetError::make(
                SheetError::Unsupported,
                QStringLiteral("电子表格“%1”的单元格%2是公式，但文件中没有保存它的计算结果；"
                               "请在电子表格程序中打开并重新保存这个文件后再导入")
                    .arg(m_path, cellName(m_cellRow, m_col))));
        QString text;
        // For s, v is an index into the shared strings and must parse fully and lie in range. For
        // the other types: str takes v untrimmed, b gives True for 1 or true and False otherwise,
        // any e value fails, and d is ISO text.
        if (m_type == "s") {
            qint64 index = -1;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), index);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || index < 0
                || index >= qint64(m_strings.size()))
                return fail(SheetError::make(SheetError::Corrupt,
                                             QStringLiteral("电子表格“%1”已损坏：单元格%2引用的共享字符串“%3”不存在")
                                                 .arg(m_path, cellName(m_cellRow, m_col),
                                                      QString::fromUtf8(value.first(std::min<qsizetype>(value.size(), 20))))));
            text = m_strings[size_t(index)];
        } else if (m_type == "inlineStr") {
            text = ooxml::decodeOoxmlEscapes(QString::fromUtf8(m_inline));
        } else if (m_type == "str") {
            text = ooxml::decodeOoxmlEscapes(QString::fromUtf8(m_value));
        } else if (m_type == "b") {
            if (!value.isEmpty())
                text = value == "1" || value == "true" ? QStringLiteral("True") : QStringLiteral("False");
        } else if (m_type == "e") {
            if (!value.isEmpty())
                return fail(errorValueCell(m_path, m_cellRow, m_col, QString::fromUtf8(value.data(), value.size())));
        } else if (m_type == "d") {
            text = isoDateText(QString::fromUtf8(value.data(), value.size()));
        } else if (!m_value.isEmpty()) {
            double d = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), d);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || value.isEmpty()) {
                text = QString::fromUtf8(m_value);
            } else {
                // A style index outside cellXfs counts as no date. kind 2 asks excelSerialText for
                // the time alone.
                const quint8 kind = m_style >= 0 && size_t(m_style) < m_dateKind.size() ? m_dateKind[size_t(m_style)] : 0;
                text = kind ? excelSerialText(d, m_date1904, kind == 2) : numberText(d);
            }
        }
        // Cells that give no text are not stored, so a row holding only such cells never becomes a
        // SheetRow.
        if (text.isEmpty())
            return true;
        // Rows must come in ascending order. A cell behind the row being built, or at or before
        // the last row handed on, is corrupt: once row 5 was emitted, a cell of row 3 fails here.
        if (m_cellRow < m_currentRow || m_cellRow <= m_emittedRow)
            return fail(SheetError::make(SheetError::Corrupt,
                                         QStringLiteral("电子表格“%1”已损坏：单元格%2不在行的顺序中")
                                             .arg(m_path, cellName(m_cellRow, m_col))));
        // A cell with its own r can start a new row inside the same row element. The cells
        // gathered so far are handed on first.
        if (m_cellRow != m_currentRow) {
            if (!m_current.isEmpty())
                finishRow();
            m_currentRow = m_cellRow;
        }
        if (m_current.isEmpty())
            m_current.reserve(std::max<qsizetype>(m_lastWidth, m_col + 1));   // rows are mostly as wide as the last
        // Columns skipped on the way stay as empty strings, so a cell's index in the list is its
        // column.
        if (m_current.size() <= m_col)
            m_current.resize(m_col + 1);
        m_current[m_col] = text;
        return true;
    }

    void finishRow()
    {
        m_emittedRow = m_currentRow;
        // SheetRow numbers are 1-based, as the sheet shows them: row index 4 is reported as 5.
        m_ready.number = m_currentRow + 1;
        m_lastWidth = m_current.size();
        m_ready.cells = std::move(m_current);
        m_current = QStringList();
        m_hasReady = true;
    }

    QString m_path;
    ooxml::ZipPackage m_pkg;
    // Set only in open(), so next() and progress() need a successful open() first.
    std::unique_ptr<ooxml::ZipPartReader> m_part;
    std::vector<QString> m_strings;
    std::vector<quint8> m_dateKind;
    bool m_date1904 = false;

    XmlScanner m_xml;
    QByteArray m_chunk;
    bool m_ended = false;
    bool m_inSheetData = false, m_inRow = false, m_inCell = false;
    bool m_inV = false, m_inIs = false, m_inT = false;
    bool m_hasValue = false, m_hasFormula = false;
    int m_phonetic = 0;
    // m_row is the row element being read, m_col the column of the last c, and m_cellRow the row
    // of the current cell. All are 0-based and -1 before any.
    qint64 m_row = -1, m_col = -1, m_cellRow = -1;
    QByteArray m_attr, m_type, m_value, m_inline; // UTF-8
    int m_style = 0;

    // The row whose cells m_current holds.
    qint64 m_currentRow = -1;
    qint64 m_emittedRow = -1; // the last row handed on
    QStringList m_current;
    qsizetype m_lastWidth = 0;
    SheetRow m_ready;
    bool m_hasReady = false;
};

} // namespace

std::unique_ptr<SheetStream> openXlsxStream(const QString &path, SheetError &error, const QString &sheetName)
{
    // A stream is returned only when open() succeeded. Otherwise error holds the reason and the
    // result is null.
    auto s = std::make_unique<XlsxSheetStream>(path);
    error = s->open(sheetName);
    if (error)
        return nullptr;
    return s;
}

} // namespace tabulon::spreadsheet
