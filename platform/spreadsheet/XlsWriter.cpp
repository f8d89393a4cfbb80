/*
 * Writes an Excel 97-2003 workbook as BIFF8 records in the single "Workbook" stream of an OLE2
 * file. Cell writes always go to the most recently added sheet, so sheets are filled one after
 * another, and within a sheet rows must not go backwards. Each cell record is buffered in memory
 * and spooled to that sheet's temporary file in pieces of about kSpoolBytes. Its text goes into
 * one shared string table, where repeated strings get the same index. save() sizes every sheet,
 * builds the globals with the sheet offsets, then streams the globals, each sheet's header,
 * spooled cells and footer, and padding.
 */
#include "platform/spreadsheet/XlsWriter.h"

#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/FileTarget.h"
#include "platform/spreadsheet/OleFile.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace tabulon::spreadsheet {

using namespace biff;

namespace {

const QString kFontName = QStringLiteral("宋体");
constexpr quint16 kFontHeight = 200; // 10 pt in twips
constexpr quint16 kDateTimeFormat = 164;
// Once a sheet's buffered records reach this many bytes (1 MiB), appendCell spools them to the
// temporary file.
constexpr qsizetype kSpoolBytes = 1 << 20;

// Display width of a text's widest line in character cells (CJK characters count two).
int displayWidth(QStringView s)
{
    int widest = 0, w = 0;
    for (QChar c : s) {
        if (c == u'\n') {
            widest = std::max(widest, w);
            w = 0;
        } else {
            w += c.unicode() >= 0x1100 ? 2 : 1;
        }
    }
    return std::max(widest, w);
}

QByteArray fontRecord(bool bold)
{
    QByteArray b;
    putU16(b, kFontHeight);
    putU16(b, 0);                  // grbit
    putU16(b, 0x7FFF);             // colour: automatic
    putU16(b, bold ? 700 : 400);   // weight
    putU16(b, 0);                  // super/subscript
    putU8(b, 0);                   // underline
    putU8(b, 0);                   // family
    putU8(b, 134);                 // charset GB2312
    putU8(b, 0);                   // reserved
    putShortXLUnicodeString(b, kFontName);
    return b;
}

// Builds the body of an XF record. `font` and `format` are indices into the FONT and FORMAT
// records that buildGlobals writes. `usedAttributes` is stored as the byte after the indent.
QByteArray xfRecord(quint16 font, quint16 format, bool style, quint8 usedAttributes)
{
    QByteArray b;
    putU16(b, font);
    putU16(b, format);
    putU16(b, style ? 0xFFF5 : 0x0001); // locked; a style XF has parent 0xFFF, a cell XF parent 0
    putU8(b, 0x20);                      // bottom-aligned
    putU8(b, 0);                         // rotation
    putU8(b, 0);                         // indent
    putU8(b, usedAttributes);
    putU32(b, 0);      // borders
    putU32(b, 0);      // border colours
    putU16(b, 0x20C0); // pattern colours (default)
    return b;
}

} // namespace

// Per-sheet state. `cellBytes` counts every cell record appended, spooled or still pending, so
// save() can size the substream before the last spool. `lastRow`/`lastCol` are the largest indices
// seen and feed DIMENSIONS. `currentRow` enforces row order.
struct XlsWriter::Sheet {
    QString name;
    QTemporaryFile cells; // the cell records, written in pieces of kSpoolBytes
    // Its size is capacity, not content: appendCell grows it to at least kSpoolBytes + 64 and
    // reuses it after each spool.
    QByteArray pending;   // records not yet in the file: the first `pendingBytes` bytes
    qsizetype pendingBytes = 0;
    qint64 cellBytes = 0;
    bool hasCells = false;
    quint32 lastRow = 0;
    quint16 lastCol = 0;
    quint32 currentRow = 0;
    std::vector<int> widths; // per column, in character cells
};

XlsWriter::XlsWriter() = default;
XlsWriter::~XlsWriter() = default;

SheetError XlsWriter::addSheet(const QString &name)
{
    // Names are cut to 31 characters before the duplicate check, so two long names that share
    // their first 31 characters are rejected as duplicates, whatever their case.
    const QString n = name.left(31);
    for (const auto &s : m_sheets)
        if (s->name.compare(n, Qt::CaseInsensitive) == 0)
            return SheetError::make(SheetError::BadArgument, QStringLiteral("工作表名“%1”重复").arg(n));
    auto sheet = std::make_unique<Sheet>();
    sheet->name = n;
    // Each sheet's temporary file is opened at once, so a failure surfaces here rather than at the
    // first spool.
    if (!sheet->cells.open())
        return SheetError::make(SheetError::WriteFailed,
                                QStringLiteral("无法建立临时文件：%1").arg(sheet->cells.errorString()));
    m_sheets.push_back(std::move(sheet));
    return {};
}

// Returns the 0-based shared-string index of `s`, adding it if new. It uses open addressing with
// linear probing over m_slots. A slot's `number` is the index plus one, so 0 marks an empty slot.
// Every call counts one reference in m_stringRefs, which SST reports as its total.
quint32 XlsWriter::stringIndex(const QString &s)
{
    ++m_stringRefs;
    quint64 h = 14695981039346656037ull;
    for (QChar c : s)
        h = (h ^ c.unicode()) * 1099511628211ull;
    // The table is kept at most half full. It starts at 1024 slots and doubles, so its size stays
    // a power of two and `& mask` is a valid modulo. On growth, the stored hashes are reinserted
    // without rehashing the strings.
    if (qsizetype(m_strings.size()) * 2 >= qsizetype(m_slots.size())) {
        // Twice the room, the numbers placed again.
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
        const size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old)
            if (slot.number) {
                size_t i = size_t(slot.hash) & mask;
                while (m_slots[i].number)
                    i = (i + 1) & mask;
                m_slots[i] = slot;
            }
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(h) & mask;
    // Probing stops at the first empty slot. If the string was not found, that slot receives it,
    // so a string is never stored twice.
    for (; m_slots[i].number; i = (i + 1) & mask)
        if (m_slots[i].hash == h && m_strings.at(m_slots[i].number - 1) == s)
            return m_slots[i].number - 1;
    m_strings.append(s);
    m_slots[i] = Slot{h, quint32(m_strings.size())};
    return quint32(m_strings.size()) - 1;
}

// Checks the limits and row order, copies `size` bytes of `record` into the pending buffer, and
// spools when the buffer is full. Only after that does it update extents and the column width. A
// rejected cell leaves the sheet unchanged.
SheetError XlsWriter::appendCell(quint32 row, quint16 col, const char *record, qsizetype size, int widthChars)
{
    if (m_sheets.empty())
        if (SheetError e = addSheet(QStringLiteral("Sheet1")))
            return e;
    Sheet &s = *m_sheets.back();
    if (row >= kMaxRows)
        return SheetError::make(SheetError::TooManyRows,
                                QStringLiteral("Excel 97-2003电子表格(.xls)每个工作表最多只能保存%1行，"
                                               "要导出的数据超过了这个行数，请改用其他格式")
                                    .arg(kMaxRows));
    if (col >= kMaxColumns)
        return SheetError::make(SheetError::TooManyColumns,
                                QStringLiteral("Excel 97-2003电子表格(.xls)每个工作表最多只能保存%1列")
                                    .arg(kMaxColumns));
    // Cells in the same row may come in any column order. Only a smaller row than the last
    // accepted one is refused.
    if (s.hasCells && row < s.currentRow)
        return SheetError::make(SheetError::BadArgument, QStringLiteral("单元格必须按行的顺序写入"));
    s.currentRow = row;
    if (s.pending.size() < s.pendingBytes + size)
        s.pending.resize(std::max<qsizetype>(kSpoolBytes + 64, s.pendingBytes + size));
    std::memcpy(s.pending.data() + s.pendingBytes, record, size_t(size));
    s.pendingBytes += size;
    s.cellBytes += size;
    if (s.pendingBytes >= kSpoolBytes)
        if (SheetError e = spool(s))
            return e;
    // The first cell sets the extents outright, because the zero defaults would also be valid
    // indices.
    if (!s.hasCells) {
        s.lastRow = row;
        s.lastCol = col;
        s.hasCells = true;
    } else {
        s.lastRow = std::max(s.lastRow, row);
        s.lastCol = std::max(s.lastCol, col);
    }
    // Each column's width grows to the widest cell written to it. Columns never written keep width
    // 0, which sheetHeader raises to the minimum.
    if (s.widths.size() <= col)
        s.widths.resize(size_t(col) + 1, 0);
    s.widths[col] = std::max(s.widths[col], widthChars);
    return {};
}

namespace {

// Stores `v` little-endian at `p` and returns the position just past it, so calls can be chained.
char *setU16(char *p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
    return p + 2;
}

char *setU32(char *p, quint32 v)
{
    return setU16(setU16(p, quint16(v & 0xFFFF)), quint16(v >> 16));
}

// The header and the row, column and XF of a cell record.
char *cellHead(char *p, quint16 type, quint16 size, quint32 row, quint16 col, quint16 xf)
{
    p = setU16(p, type);
    p = setU16(p, size);
    p = setU16(p, quint16(row));
    p = setU16(p, col);
    return setU16(p, xf);
}

} // namespace

// A LABELSST record is 4 header bytes plus row, column, XF and a 4-byte string index, 14 bytes in
// all. The Style value is used directly as the XF number.
SheetError XlsWriter::writeString(quint32 row, quint16 col, const QString &text, Style style)
{
    char rec[14];
    char *p = cellHead(rec, rtLabelSST, 10, row, col, quint16(style));
    // The string is numbered only once the cell is accepted.
    if (row >= kMaxRows || col >= kMaxColumns)
        return appendCell(row, col, rec, 14, 0);
    if (text.size() > kMaxStringChars) {
        QString t = text.left(kMaxStringChars);
        // A cut that would leave the high half of a surrogate pair at the end drops it too, so the
        // stored text is at most kMaxStringChars units and never ends in half a character.
        if (t.at(t.size() - 1).isHighSurrogate())
            t.chop(1);
        setU32(p, stringIndex(t));
        return appendCell(row, col, rec, 14, displayWidth(t));
    }
    setU32(p, stringIndex(text));
    return appendCell(row, col, rec, 14, displayWidth(text));
}

SheetError XlsWriter::writeNumber(quint32 row, quint16 col, double value, Style style)
{
    char rec[18];
    char *p = cellHead(rec, rtNumber, 14, row, col, quint16(style));
    // The IEEE 754 bits of `value` are written low 32 bits first, giving the 8-byte little-endian
    // double that NUMBER carries.
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    setU32(setU32(p, quint32(bits & 0xFFFFFFFFu)), quint32(bits >> 32));
    // The width guess is fixed: 19 cells for the date-time format's text, 10 for other numbers.
    const int width = style == DateTime ? 19 : 10;
    return appendCell(row, col, rec, 18, width);
}

// Writes the buffered records to the temporary file and empties the buffer without shrinking it. A
// short write fails, and the bytes are then kept as pending.
SheetError XlsWriter::spool(Sheet &s)
{
    if (s.pendingBytes == 0)
        return {};
    if (s.cells.write(s.pending.constData(), s.pendingBytes) != s.pendingBytes)
        return SheetError::make(SheetError::WriteFailed,
                                QStringLiteral("写入临时文件失败：%1").arg(s.cells.errorString()));
    s.pendingBytes = 0;
    return {};
}

// Builds the workbook globals substream. It is called twice by save(): first with zero offsets
// only to learn its size, then with the real offsets.
QByteArray XlsWriter::buildGlobals(const QList<quint32> &sheetOffsets) const
{
    QByteArray out;
    auto rec = [&out](quint16 type, const QByteArray &body) { putRecord(out, type, body); };
    {
        QByteArray b;
        putU16(b, 0x0600);  // BIFF8
        putU16(b, 0x0005);  // workbook globals
        putU16(b, 0x0DBB);  // build
        putU16(b, 0x07CC);  // year
        putU32(b, 0x00000041);
        putU32(b, 0x00000006);
        rec(rtBOF, b);
    }
    {
        QByteArray b;
        putU16(b, 0x04B0); // UTF-16
        rec(rtCodePage, b);
    }
    {
        QByteArray b;
        putU16(b, 0);
        rec(rtDSF, b);
    }
    {
        QByteArray b;
        putU16(b, 0x0168); // x
        putU16(b, 0x001E); // y
        putU16(b, 0x3A5C); // width
        putU16(b, 0x2328); // height
        putU16(b, 0x0038); // show scroll bars and sheet tabs
        putU16(b, 0);      // active sheet
        putU16(b, 0);      // first visible tab
        putU16(b, 1);      // selected tabs
        putU16(b, 0x0258); // tab ratio
        rec(rtWindow1, b);
    }
    {
        QByteArray b;
        putU16(b, 0); // 1900 date system
        rec(rtDateMode, b);
    }
    // Four plain fonts are written before the bold one, so the bold font lands at index 5.
    for (int i = 0; i < 4; ++i)
        rec(rtFont, fontRecord(false)); // fonts 0-3 (index 4 does not exist)
    rec(rtFont, fontRecord(true));      // font 5: bold
    {
        QByteArray b;
        putU16(b, kDateTimeFormat);
        putXLUnicodeString(b, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
        rec(rtFormat, b);
    }
    // XF 0 and XFs 1-14 are style XFs. Cell XFs begin at 15, and the numbers in the trailing
    // comments are the XF indices that cell records carry as their Style.
    rec(rtXF, xfRecord(0, 0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        rec(rtXF, xfRecord(0, 0, true, 0xF4));
    rec(rtXF, xfRecord(0, 0, false, 0x00));                 // 15 General
    rec(rtXF, xfRecord(0, 2, false, 0x04));                 // 16 0.00
    rec(rtXF, xfRecord(0, kDateTimeFormat, false, 0x04));   // 17 date-time
    rec(rtXF, xfRecord(5, 0, false, 0x08));                 // 18 bold
    {
        QByteArray b;
        putU16(b, 0x8000); // built-in style 0 ("Normal") on XF 0
        putU8(b, 0);
        putU8(b, 0xFF);
        rec(rtStyle, b);
    }
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        QByteArray b;
        // Each offset is where that sheet's BOF starts within the Workbook stream. QList::value
        // gives 0 for a missing entry.
        putU32(b, sheetOffsets.value(qsizetype(i)));
        putU8(b, 0); // visible
        putU8(b, 0); // worksheet
        putShortXLUnicodeString(b, m_sheets[i]->name);
        rec(rtBoundSheet, b);
    }

    // Shared string table, split over CONTINUE records; EXTSST marks every dsst-th string.
    const quint32 unique = quint32(m_strings.size());
    // At least 8 strings per bucket, and more once there are over 1024 strings. For example, 2000
    // unique strings give 2000 / 128 + 1 = 15, one bucket every 15 strings.
    const quint16 dsst = quint16(std::max<quint32>(8, unique / 128 + 1));
    QList<QPair<quint32, quint16>> buckets;
    QByteArray counts;
    putU32(counts, m_stringRefs);
    putU32(counts, unique);
    // For every dsst-th string, the callback records the two positions that appendSstStrings
    // reports for it. These become the bucket entries of EXTSST.
    appendSstStrings(out, m_strings, rtSST, counts, [&](qsizetype i, qsizetype at, qsizetype inRecord) {
        if (i % dsst == 0)
            buckets.append({quint32(at), quint16(inRecord)});
    });
    {
        QByteArray b;
        putU16(b, dsst);
        // Each bucket entry is 8 bytes: a 32-bit position, a 16-bit position and a 16-bit zero.
        for (const auto &bk : buckets) {
            putU32(b, bk.first);
            putU16(b, bk.second);
            putU16(b, 0);
        }
        rec(rtExtSST, b);
    }
    rec(rtEOF, QByteArray());
    return out;
}

// The sheet's BOF, default width, one COLINFO per written column and DIMENSIONS. Its size depends
// only on the column count, so save() can compute it before the cells are read back.
QByteArray XlsWriter::sheetHeader(const Sheet &s) const
{
    QByteArray out;
    {
        QByteArray b;
        putU16(b, 0x0600);
        putU16(b, 0x0010); // worksheet
        putU16(b, 0x0DBB);
        putU16(b, 0x07CC);
        putU32(b, 0x00000041);
        putU32(b, 0x00000006);
        putRecord(out, rtBOF, b);
    }
    {
        QByteArray b;
        putU16(b, 8);
        putRecord(out, rtDefColWidth, b);
    }
    for (size_t c = 0; c < s.widths.size(); ++c) {
        // Two cells of margin, clamped to 9-60, in 1/256 of a character. For example, a widest
        // text of 20 cells gives 22 * 256 = 5632.
        const int chars = std::clamp(s.widths[c] + 2, 9, 60);
        QByteArray b;
        putU16(b, quint16(c));
        putU16(b, quint16(c));
        putU16(b, quint16(chars * 256));
        putU16(b, 15);
        putU16(b, 0);
        putU16(b, 0);
        putRecord(out, rtColInfo, b);
    }
    {
        QByteArray b;
        putU32(b, 0);
        // DIMENSIONS takes one past the last row and column. An empty sheet gets 0 for both.
        putU32(b, s.hasCells ? s.lastRow + 1 : 0);
        putU16(b, 0);
        putU16(b, s.hasCells ? quint16(s.lastCol + 1) : 0);
        putU16(b, 0);
        putRecord(out, rtDimensions, b);
    }
    return out;
}

QByteArray XlsWriter::sheetFooter(const Sheet &, bool active) const
{
    QByteArray out;
    QByteArray b;
    // The `active` flag is true only for the first sheet, which matches the active sheet 0 in
    // WINDOW1.
    putU16(b, active ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; selected+shown when active
    putU16(b, 0); // top row
    putU16(b, 0); // left column
    putU16(b, 0x40); // header colour
    putU16(b, 0);
    putU16(b, 0);
    putU16(b, 0);
    putU16(b, 0);
    putU16(b, 0);
    putRecord(out, rtWindow2, b);
    putRecord(out, rtEOF, QByteArray());
    return out;
}

// Writes the file. The order matters: headers and footers are built and every sheet sized first,
// then the globals are sized, and only then are the offsets known for the final globals.
SheetError XlsWriter::save(const QString &path)
{
    if (m_sheets.empty())
        if (SheetError e = addSheet(QStringLiteral("Sheet1")))
            return e;
    // Sheet substreams follow the globals; their offsets go into BOUNDSHEET records,
    // whose size does not depend on the offsets.
    QList<QByteArray> headers, footers;
    QList<quint32> sizes;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        const Sheet &s = *m_sheets[i];
        headers.append(sheetHeader(s));
        footers.append(sheetFooter(s, i == 0));
        sizes.append(quint32(headers.last().size() + s.cellBytes + footers.last().size()));
    }
    // BOUNDSHEET's offset field is a fixed 4 bytes, so the globals built with zero offsets are the
    // same size as the final ones.
    QList<quint32> offsets(qsizetype(m_sheets.size()), 0);
    const quint32 globalsSize = quint32(buildGlobals(offsets).size());
    quint32 pos = globalsSize;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        offsets[i] = pos;
        pos += sizes.at(i);
    }
    const QByteArray globals = buildGlobals(offsets);
    // `pos` has summed the globals and every sheet, so it is the full length of the stream before
    // padding.
    const quint64 total = quint64(pos);

    return ole::writeSingleStream(path, QStringLiteral("Workbook"), [&](const ole::ByteSink &sink) -> SheetError {
        const SheetError diskFull = SheetError::make(
            SheetError::WriteFailed, writeFailedMessage(path, QStringLiteral("磁盘已满或无法写入")));
        if (!sink(globals.constData(), globals.size()))
            return diskFull;
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            Sheet &s = *m_sheets[i];
            if (!sink(headers.at(qsizetype(i)).constData(), headers.at(qsizetype(i)).size()))
                return diskFull;
            // This writes the sheet's last partial buffer, so the temporary file holds all
            // `cellBytes` bytes before it is read back from the start.
            if (SheetError e = spool(s))
                return e;
            if (!s.cells.flush() || !s.cells.seek(0))
                return SheetError::make(SheetError::WriteFailed,
                                        QStringLiteral("读取临时文件失败：%1").arg(s.cells.errorString()));
            QByteArray chunk;
            // The read-back copies exactly `cellBytes` in pieces of at most 1 MiB. An empty read
            // before that count is reached is treated as failure rather than looped on.
            qint64 left = s.cellBytes;
            while (left > 0) {
                chunk = s.cells.read(std::min<qint64>(left, 1 << 20));
                if (chunk.isEmpty())
                    return SheetError::make(SheetError::WriteFailed,
                                            QStringLiteral("读取临时文件失败：%1").arg(s.cells.errorString()));
                if (!sink(chunk.constData(), chunk.size()))
                    return diskFull;
                left -= chunk.size();
            }
            if (!sink(footers.at(qsizetype(i)).constData(), footers.at(qsizetype(i)).size()))
                return diskFull;
        }
        // Excel expects the Workbook stream in the regular (not the mini) stream: at least 4096 bytes.
        if (total < 4096) {
            // For example, a workbook of 3000 bytes is followed by 1096 zero bytes.
            const QByteArray pad(qsizetype(4096 - total), '\0');
            if (!sink(pad.constData(), pad.size()))
                return diskFull;
        }
        return SheetError{};
    });
}

} // namespace tabulon::spreadsheet
