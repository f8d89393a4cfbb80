// GLib headers first: Qt defines "signals" as a keyword, which GLib uses as a name.
#include <gsf/gsf.h>

#include "platform/spreadsheet/XlsReader.h"

#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/OleFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace tabulon::spreadsheet {

namespace {

using namespace biff;

// BIFF version and BOF substream type values, compared against the first two fields of each BOF
// record body.
constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kBiff5 = 0x0500;
constexpr quint16 kGlobals = 0x0005;
constexpr quint16 kWorksheet = 0x0010;
// The read buffer of ByteReader, 64 KiB.
constexpr qsizetype kChunk = 1 << 16;

// Holds one GObject reference and drops it on destruction or reset. Declaring the move operations
// leaves it non-copyable, so each reference has exactly one owner.
template <typename T>
struct GPtr {
    T *p = nullptr;
    GPtr() = default;
    explicit GPtr(T *q) : p(q) {}
    ~GPtr() { reset(); }
    GPtr(GPtr &&o) noexcept : p(std::exchange(o.p, nullptr)) {}
    GPtr &operator=(GPtr &&o) noexcept
    {
        if (this != &o) {
            reset();
            p = std::exchange(o.p, nullptr);
        }
        return *this;
    }
    void reset()
    {
        if (p)
            g_object_unref(p);
        p = nullptr;
    }
    T *get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// ------------------------------------------------------------------ reading bytes

// Sequential reading of a libgsf input through a buffer, with seeking.
class ByteReader {
public:
    // A negative size from libgsf is treated as an empty input, so every read then fails rather
    // than running on.
    void attach(GsfInput *in)
    {
        m_in = in;
        const gsf_off_t size = gsf_input_size(in);
        m_size = size < 0 ? 0 : qint64(size);
        m_buf.resize(kChunk);
    }
    qint64 size() const { return m_size; }
    qint64 pos() const { return m_bufStart + m_bufPos; }

    // A target inside the buffered window, including its end, only moves m_bufPos. Any other
    // target seeks the input and empties the buffer. The input's own position therefore always
    // equals m_bufStart + m_bufLen.
    bool seek(qint64 pos)
    {
        if (pos < 0 || pos > m_size)
            return false;
        if (pos >= m_bufStart && pos <= m_bufStart + m_bufLen) {
            m_bufPos = qsizetype(pos - m_bufStart);
            return true;
        }
        if (gsf_input_seek(m_in, gsf_off_t(pos), G_SEEK_SET)) // true on failure
            return false;
        m_bufStart = pos;
        m_bufPos = m_bufLen = 0;
        return true;
    }

    // Copies n bytes; false when the input ends first.
    bool read(char *dst, qsizetype n)
    {
        // Refills whenever the buffer is used up. A failed fill leaves part of dst written and
        // returns false.
        while (n > 0) {
            if (m_bufPos == m_bufLen && !fill())
                return false;
            const qsizetype k = std::min(n, m_bufLen - m_bufPos);
            std::memcpy(dst, m_buf.constData() + m_bufPos, size_t(k));
            dst += k;
            n -= k;
            m_bufPos += k;
        }
        return true;
    }

    bool skip(qint64 n) { return seek(pos() + n); }

private:
    // Moves the window to the byte after the current buffer and reads at most kChunk bytes.
    // Because the input already sits at that position, no seek is needed.
    bool fill()
    {
        m_bufStart += m_bufLen;
        m_bufPos = m_bufLen = 0;
        const qint64 left = m_size - m_bufStart;
        if (left <= 0)
            return false;
        const qsizetype n = qsizetype(std::min<qint64>(left, kChunk));
        if (!gsf_input_read(m_in, size_t(n), reinterpret_cast<guint8 *>(m_buf.data())))
            return false;
        m_bufLen = n;
        return true;
    }

    GsfInput *m_in = nullptr;
    qint64 m_size = 0;
    QByteArray m_buf;
    qint64 m_bufStart = 0; // stream position of m_buf[0]
    qsizetype m_bufPos = 0;
    qsizetype m_bufLen = 0;
};

// A record with the bodies of the CONTINUE records that follow it appended.
struct BiffRecord {
    quint16 type = 0;
    // Used as the record's position in the stream, including when its header was read ahead as a
    // peek.
    qint64 offset = 0;               // stream position of the header
    QByteArray data;                 // the bodies
    // Offsets within data. BodyReader uses them to find where a string's characters cross into a
    // CONTINUE record.
    std::vector<qsizetype> segments; // where each CONTINUE body starts in data
};

// Merges each record with the CONTINUE records after it. To know where a record ends, it must read
// the next header, which it keeps as a peek for the following call.
class RecordReader {
public:
    explicit RecordReader(ByteReader &in) : m_in(in) {}

    // Drops any peeked header, because that header belongs to the old position.
    bool seek(qint64 pos)
    {
        m_peeked = false;
        return m_in.seek(pos);
    }

    // The next record; false at the end of the stream. cutOff() tells whether the
    // stream ended inside a record.
    bool next(BiffRecord &r)
    {
        quint16 len = 0;
        // After a peek, the input is already past the next header, so the record's offset is the
        // one saved with the peek.
        r.offset = m_peeked ? m_peekOffset : m_in.pos();
        if (!header(r.type, len))
            return false;
        r.segments.clear();
        r.data.resize(len);
        // A body shorter than its header's length means the stream ends inside the record.
        if (len && !m_in.read(r.data.data(), len)) {
            m_cutOff = true;
            return false;
        }
        // CONTINUE records carry on the record before them.
        for (;;) {
            const qint64 at = m_in.pos();
            quint16 type = 0, more = 0;
            if (!header(type, more))
                break;
            if (type != rtContinue) {
                // A non-CONTINUE header ends this record. It is kept for the next call instead of
                // being read again.
                m_peeked = true;
                m_peekOffset = at;
                m_peekType = type;
                m_peekLen = more;
                break;
            }
            const qsizetype start = r.data.size();
            r.segments.push_back(start);
            r.data.resize(start + more);
            if (more && !m_in.read(r.data.data() + start, more)) {
                m_cutOff = true;
                return false;
            }
        }
        return true;
    }
    bool cutOff() const { return m_cutOff; }

private:
    // Exactly 0 bytes left is a clean end of the stream. Between 1 and 3 bytes left is a truncated
    // header, which marks the stream as cut off.
    bool header(quint16 &type, quint16 &len)
    {
        if (m_peeked) {
            m_peeked = false;
            type = m_peekType;
            len = m_peekLen;
            return true;
        }
        char h[4];
        const qint64 left = m_in.size() - m_in.pos();
        if (left < 4) {
            if (left > 0)
                m_cutOff = true;
            return false;
        }
        if (!m_in.read(h, 4)) {
            m_cutOff = true;
            return false;
        }
        type = getU16(h);
        len = getU16(h + 2);
        return true;
    }

    ByteReader &m_in;
    bool m_peeked = false;
    qint64 m_peekOffset = 0;
    quint16 m_peekType = 0;
    quint16 m_peekLen = 0;
    bool m_cutOff = false;
};

// Reading a record's body, its CONTINUE bodies included. Plain reads run across the
// boundaries; the characters of a string do not: where they continue in the next
// record, that record begins with a new flags byte (8-bit or UTF-16 characters).
class BodyReader {
public:
    // Keeps references into the record, so the BiffRecord must outlive the reader and stay
    // unchanged while it is used.
    explicit BodyReader(const BiffRecord &r) : m_data(r.data), m_segments(r.segments) {}

    qsizetype pos() const { return m_pos; }
    qsizetype left() const { return m_data.size() - m_pos; }
    bool ok() const { return m_ok; }

    bool skip(qint64 n)
    {
        // Any failed read or skip clears m_ok. Callers check ok() once after a series of reads
        // instead of after each one.
        if (n < 0 || n > left())
            return m_ok = false;
        m_pos += qsizetype(n);
        return true;
    }
    quint8 u8()
    {
        if (left() < 1) {
            m_ok = false;
            return 0;
        }
        return quint8(m_data.at(m_pos++));
    }
    quint16 u16()
    {
        // On a short read, the position moves to the end, so every later multi-byte read also
        // fails.
        if (left() < 2) {
            m_ok = false;
            m_pos = m_data.size();
            return 0;
        }
        const quint16 v = getU16(m_data.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32()
    {
        if (left() < 4) {
            m_ok = false;
            m_pos = m_data.size();
            return 0;
        }
        const quint32 v = getU32(m_data.constData() + m_pos);
        m_pos += 4;
        return v;
    }

    // `count` characters, starting with the given flags byte's width.
    bool chars(qsizetype count, bool wide, QString &out)
    {
        out.clear();
        if (count == 0)
            return true;
        out.reserve(count);
        while (count > 0) {
            const qsizetype end = segmentEnd();
            if (m_pos == end) {
                // The characters continue in the next record, after a flags byte.
                if (m_pos >= m_data.size())
                    return m_ok = false;
                // Bit 0 of the flags byte chooses between 2 bytes and 1 byte per character for
                // what follows.
                wide = (quint8(m_data.at(m_pos)) & 0x01) != 0;
                ++m_pos;
                continue;
            }
            const int size = wide ? 2 : 1;
            // An odd byte count before the boundary with wide characters leaves fit at 0, which is
            // treated as damage.
            const qsizetype fit = std::min<qsizetype>(count, (segmentEnd() - m_pos) / size);
            if (fit == 0)
                return m_ok = false; // half a character before the record's end
            const char *p = m_data.constData() + m_pos;
            if (wide) {
                const qsizetype at = out.size();
                out.resize(at + fit);
                std::memcpy(static_cast<void *>(out.data() + at), p, size_t(fit) * 2);
                // The file stores UTF-16 little-endian. On big-endian hosts each copied unit is
                // swapped in place after the bulk copy.
                if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian)
                    for (qsizetype i = at; i < at + fit; ++i)
                        out[i] = QChar(qFromLittleEndian(out.at(i).unicode()));
            } else {
                // Each byte is the low byte of a UTF-16 unit, which is exactly Latin-1.
                out.append(QLatin1StringView(p, fit));
            }
            m_pos += fit * size;
            count -= fit;
        }
        return true;
    }

    // XLUnicodeString: 16-bit count, flags, characters (rich text and phonetic
    // parts are skipped where present).
    bool unicodeString(QString &out) { return string(u16(), out); }
    // ShortXLUnicodeString: 8-bit count, flags, characters.
    bool shortUnicodeString(QString &out)
    {
        const quint8 count = u8();
        if (!m_ok)
            return false;
        const quint8 flags = u8();
        return m_ok && chars(count, flags & 0x01, out);
    }
    // XLUnicodeRichExtendedString after its count.
    bool string(quint16 count, QString &out)
    {
        // Flag 0x08 announces a 16-bit count of 4-byte formatting runs, and flag 0x04 a 32-bit
        // size of extended data. Both are read before the characters and skipped after them.
        const quint8 flags = u8();
        if (!m_ok)
            return false;
        quint16 runs = 0;
        qint64 extended = 0;
        if (flags & 0x08)
            runs = u16();
        if (flags & 0x04)
            extended = qint32(u32());
        // The size is read as signed so that a huge value is rejected instead of skipped past.
        if (!m_ok || extended < 0)
            return m_ok = false;
        if (!chars(count, flags & 0x01, out))
            return false;
        return skip(qint64(runs) * 4) && skip(extended);
    }

private:
    // The end of the segment (record body) that holds m_pos; a position on a boundary
    // belongs to the segment before it.
    qsizetype segmentEnd()
    {
        // m_next only moves forward, which is valid because m_pos never decreases. Example with
        // segments {100}: at m_pos 100 the end is 100, so chars() reads a flags byte there. At 101
        // the end becomes data.size().
        while (m_next < m_segments.size() && m_segments[m_next] < m_pos)
            ++m_next;
        return m_next < m_segments.size() ? m_segments[m_next] : m_data.size();
    }

    const QByteArray &m_data;
    const std::vector<qsizetype> &m_segments;
    qsizetype m_pos = 0;
    size_t m_next = 0;
    bool m_ok = true;
};

// ------------------------------------------------------------------ the workbook

struct BoundSheet {
    QString name;
    // The stream position of the sheet's BOF record, from which openSheet starts reading.
    quint32 offset = 0;
    quint8 type = 0; // 0 worksheet
};

struct Globals {
    bool date1904 = false;
    std::vector<QString> strings;
    // Indexed by the XF number in each cell record, to decide whether a number is shown as a date,
    // a date-time or a time.
    std::vector<quint8> xfDateKind; // per XF: 0 no date, 1 date or date-time, 2 time only
    QList<BoundSheet> sheets;
};

// The text of a BIFF error code, as spreadsheets show it.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    // Codes without a known text are named by their number in the message.
    default: return QStringLiteral("（代码%1）").arg(code);
    }
}

SheetError corrupt(const QString &path)
{
    return SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法读取").arg(path));
}

SheetError notWorkbook(const QString &path)
{
    return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
}

SheetError oldFormat(const QString &path)
{
    return SheetError::make(SheetError::Unsupported,
                            QStringLiteral("电子表格“%1”是Excel 5.0/95或更早的格式，无法读取，"
                                           "请另存为Excel 97-2003(.xls)或.xlsx格式")
                                .arg(path));
}

// The first record must be a BOF of version kBiff8 for the globals substream. The other BOF record
// types tested here are reported as the old format. Everything up to the globals' EOF is read, and
// unknown records are ignored.
SheetError readGlobals(RecordReader &in, const QString &path, Globals &g)
{
    BiffRecord r;
    if (!in.next(r))
        return corrupt(path);
    if (r.type != rtBOF || r.data.size() < 4)
        return r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409 ? oldFormat(path) : corrupt(path);
    const quint16 version = getU16(r.data.constData());
    if (version == kBiff5)
        return oldFormat(path);
    if (version != kBiff8 || getU16(r.data.constData() + 2) != kGlobals)
        return corrupt(path);
    // FORMAT codes and XF format indexes are collected first and resolved only at EOF, so the
    // order of these records in the file does not matter.
    QHash<int, QString> formats;
    std::vector<quint16> xfFormats;
    for (;;) {
        if (!in.next(r))
            return corrupt(path); // the globals end with EOF
        BodyReader b(r);
        switch (r.type) {
        case rtEOF: {
            g.xfDateKind.reserve(xfFormats.size());
            for (quint16 id : xfFormats) {
                bool timeOnly = false;
                const auto custom = formats.constFind(id);
                // A custom FORMAT record with an index takes precedence over the built-in format
                // of the same index.
                const bool date = custom != formats.constEnd() ? isDateFormatCode(*custom, &timeOnly)
                                                               : isBuiltinDateFormat(id, &timeOnly);
                g.xfDateKind.push_back(date ? (timeOnly ? 2 : 1) : 0);
            }
            return {};
        }
        case rtFilePass:
            return SheetError::make(SheetError::Unsupported,
                                    QStringLiteral("电子表格“%1”有密码保护，无法读取").arg(path));
        case rtDateMode:
            g.date1904 = b.u16() == 1;
            break;
        case rtFormat: {
            const quint16 id = b.u16();
            QString code;
            if (!b.unicodeString(code))
                return corrupt(path);
            formats.insert(id, code);
            break;
        }
        case rtXF:
            // The first field of the XF is skipped; only the format index that follows it is kept.
            b.u16();
            xfFormats.push_back(b.u16());
            if (!b.ok())
                return corrupt(path);
            break;
        case rtBoundSheet: {
            BoundSheet s;
            s.offset = b.u32();
            b.u8(); // visibility
            s.type = b.u8();
            if (!b.shortUnicodeString(s.name))
                return corrupt(path);
            g.sheets.append(s);
            break;
        }
        case rtSST: {
            b.u32(); // references
            const quint32 unique = b.u32();
            if (!b.ok())
                return corrupt(path);
            g.strings.clear();
            // Each string takes at least 3 bytes (a count and a flags byte), so the reservation is
            // capped by the body size. A huge declared count therefore cannot force a huge
            // allocation.
            g.strings.reserve(std::min<size_t>(unique, size_t(b.left() / 3)));
            // Stops early when the body runs out. Indexes beyond the strings actually read are
            // then reported by stringAt when a cell refers to them.
            for (quint32 i = 0; i < unique && b.left() > 0; ++i) {
                QString s;
                if (!b.unicodeString(s))
                    return corrupt(path);
                g.strings.push_back(std::move(s));
            }
            break;
        }
        default:
            break;
        }
    }
}

// The cell records whose body starts with the row (and then the column). scan() and readRecord()
// use the same list, so their row-order views match.
bool isCellRecord(quint16 t)
{
    switch (t) {
    case rtNumber: case rtLabelSST: case rtLabel: case rtRK: case rtMulRK: case rtBoolErr: case rtFormula:
    case rtRString:
        return true;
    default:
        return false;
    }
}

// Bit 1 marks a 30-bit signed integer in the upper bits; the shift keeps its sign. Otherwise the
// upper 30 bits are the high half of a double whose low bits are zero. Bit 0 divides by 100.
// Example: 502 gives 125, and 503 gives 1.25.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return rk & 0x01 ? v / 100.0 : v;
}

// ------------------------------------------------------------------ the sheet

class XlsSheetStream final : public SheetStream {
public:
    // Takes over the libgsf objects (the stream's parents must live as long as it).
    XlsSheetStream(QString path, QByteArray bytes, GPtr<GsfInput> file, GPtr<GsfInfile> ole, GPtr<GsfInput> stream)
        : m_path(std::move(path)), m_bytes(std::move(bytes)), m_file(std::move(file)), m_ole(std::move(ole)),
          m_stream(std::move(stream)), m_records(m_in)
    {
        m_in.attach(m_stream.get());
    }

    // Must run before openSheet: it reads from the stream's start, and openSheet needs the
    // strings, the XF kinds and the sheet offsets it collects.
    SheetError openGlobals(Globals &g) { return readGlobals(m_records, m_path, g); }

    SheetError openSheet(Globals g, const QString &sheetName)
    {
        m_g = std::move(g);
        const BoundSheet *sheet = nullptr;
        // Only sheets of type 0 (worksheets) can match, and the first matching name wins.
        for (const BoundSheet &s : m_g.sheets)
            if (s.type == 0 && s.name.compare(sheetName, Qt::CaseInsensitive) == 0) {
                sheet = &s;
                break;
            }
        if (!sheet)
            return SheetError::make(SheetError::NoSuchSheet,
                                    QStringLiteral("电子表格“%1”中没有名为“%2”的工作表").arg(m_path, sheetName));
        m_start = sheet->offset;
        char h[8];
        // Checks the header at the offset, then that the BOF body holds at least 4 bytes and fits
        // in the stream, before reading its version and substream type.
        if (!m_in.seek(m_start) || !m_in.read(h, 4) || getU16(h) != rtBOF || getU16(h + 2) < 4
            || m_in.size() - m_in.pos() < getU16(h + 2) || !m_in.read(h + 4, 4))
            return corrupt(m_path);
        if (getU16(h + 4) != kBiff8 || getU16(h + 6) != kWorksheet)
            return corrupt(m_path);
        // BOF bodies can be longer than the 4 bytes checked; the rest is skipped to reach the
        // first record after it.
        m_in.skip(getU16(h + 2) - 4);
        m_cellsStart = m_in.pos();
        // scan() moves the byte reader to the sheet's end.
        if (SheetError e = scan())
            return e;
        // Seeking back through m_records also drops any header still peeked after readGlobals,
        // which would otherwise be read as the sheet's first record.
        if (!m_records.seek(m_cellsStart))
            return corrupt(m_path);
        return {};
    }

    // In row order, a row becomes ready only when a cell of a later row or the sheet's EOF
    // arrives, so rows are handed on one step behind the reading. Each record touches only one
    // row, so m_ready is never overwritten before it is taken.
    bool next(SheetRow &row) override
    {
        if (!m_error.ok())
            return false;
        if (!m_ordered)
            return nextBuffered(row);
        while (!m_hasReady && !m_ended)
            if (!readRecord())
                return false;
        // At EOF the row still being collected has no later row to close it, so it is finished
        // here.
        if (!m_hasReady && m_ended && !m_current.isEmpty()) {
            finishRow();
        }
        if (!m_hasReady)
            return false;
        row = std::move(m_ready);
        m_ready = SheetRow{};
        m_hasReady = false;
        return true;
    }

    ReadProgress progress() const override
    {
        // Measured in bytes from the sheet's BOF to the end that scan() found. The clamp keeps the
        // position inside that range.
        return {std::clamp<qint64>(m_in.pos() - m_start, 0, m_end - m_start), m_end - m_start};
    }

private:
    // A quick look over the sheet's records: where it ends, and whether its cells come
    // in row order (as every common writer stores them), so that rows can be handed on
    // as they are read; otherwise the sheet is collected first.
    SheetError scan()
    {
        // Counts nested BOF/EOF pairs, from charts or other objects embedded in the sheet, so that
        // only the sheet's own EOF ends the scan. Only depth-1 cells count for the row order.
        // Example: rows 0, 1, 1, 0 clear m_ordered at the final 0.
        int depth = 1;
        qint64 lastRow = -1;
        char h[4];
        for (;;) {
            // Reads raw headers without merging CONTINUE records, and reads only the 2-byte row
            // field of each cell body.
            if (m_in.size() - m_in.pos() < 4 || !m_in.read(h, 4))
                return corrupt(m_path);
            const quint16 type = getU16(h);
            const quint16 len = getU16(h + 2);
            // Every body must fit in the stream, so later skips cannot go past its end.
            if (m_in.size() - m_in.pos() < len)
                return corrupt(m_path);
            if (type == rtBOF) {
                ++depth;
            } else if (type == rtEOF) {
                if (--depth == 0) {
                    // m_end lies after the EOF's body, so progress reaches total exactly at the
                    // end.
                    m_in.skip(len);
                    m_end = m_in.pos();
                    return {};
                }
            } else if (depth == 1 && isCellRecord(type) && len >= 2) {
                char rw[2];
                if (!m_in.read(rw, 2))
                    return corrupt(m_path);
                const qint64 row = getU16(rw);
                if (row < lastRow)
                    m_ordered = false;
                lastRow = row;
                m_in.skip(len - 2);
                continue;
            }
            if (!m_in.skip(len))
                return corrupt(m_path);
        }
    }

    void put(quint16 row, quint16 col, QString &&text)
    {
        // Empty texts are never stored. A row therefore exists only when it has a non-empty cell,
        // as SheetRow requires.
        if (text.isEmpty() || col >= kMaxColumns)
            return; // an empty cell, or one beyond the last column of a sheet
        if (!m_ordered) {
            // Rows out of order are collected by row number. std::map keeps them sorted for
            // nextBuffered.
            QStringList &cells = m_buffered[row];
            // Skipped columns are padded with empty strings, so index col is column col counted
            // from A.
            if (cells.size() <= col)
                cells.resize(col + 1);
            cells[col] = std::move(text);
            return;
        }
        if (row != m_currentRow) {
            // A row going backwards contradicts the order that scan() established.
            if (row < m_currentRow) {
                fail(corrupt(m_path));
                return;
            }
            if (!m_current.isEmpty())
                finishRow();
            m_currentRow = row;
        }
        if (m_current.size() <= col)
            m_current.resize(col + 1);
        m_current[col] = std::move(text);
    }

    void finishRow()
    {
        // BIFF rows count from 0 and SheetRow numbers count from 1.
        m_ready.number = m_currentRow + 1;
        const qsizetype width = m_current.size();
        m_ready.cells = std::move(m_current);
        m_current = QStringList();
        // The list is reserved after it is moved out, because the moved-from list has no capacity
        // left to reuse.
        m_current.reserve(width); // the next row is usually as wide: no growing cell by cell
        m_hasReady = true;
    }

    QString numberText(double v, quint16 xf) const
    {
        // An XF index beyond the table is treated as a plain number. Kind 2 (time only) is passed
        // on as the time-only flag.
        const quint8 kind = xf < m_g.xfDateKind.size() ? m_g.xfDateKind[xf] : 0;
        return kind ? excelSerialText(v, m_g.date1904, kind == 2) : spreadsheet::numberText(v);
    }

    QString stringAt(quint32 index, quint16 row, quint16 col)
    {
        // An index past the shared strings fails the stream. The empty string returned is then
        // dropped by put().
        if (index < m_g.strings.size())
            return m_g.strings[index];
        fail(SheetError::make(SheetError::Corrupt,
                              QStringLiteral("电子表格“%1”已损坏：单元格%2引用的共享字符串（第%3个）不存在")
                                  .arg(m_path, cellName(row, col))
                                  .arg(qint64(index) + 1)));
        return QString();
    }

    // Reads one record of the sheet; false on a failure.
    bool readRecord()
    {
        // One BiffRecord is reused for every record, so its buffers keep their capacity.
        BiffRecord &r = m_record;
        // The stream ending before the sheet's own EOF counts as damage, whether the file is cut
        // off or just ends.
        if (!m_records.next(r))
            return fail(corrupt(m_path));
        if (r.type == rtBOF) {
            ++m_depth;
            return true;
        }
        if (r.type == rtEOF) {
            if (--m_depth == 0)
                m_ended = true;
            return true;
        }
        // Records inside embedded substreams are passed over without being decoded.
        if (m_depth != 1)
            return true; // a chart or other object embedded in the sheet
        BodyReader b(r);
        // A STRING record carries the text result of the formula just before it. Any other cell
        // record clears the pending flag, so a stray STRING is ignored.
        if (r.type == rtString) {
            if (m_formulaString) {
                m_formulaString = false;
                QString text;
                if (!b.unicodeString(text))
                    return fail(corrupt(m_path));
                put(m_formulaRow, m_formulaCol, std::move(text));
            }
            return m_error.ok();
        }
        if (!isCellRecord(r.type))
            return true;
        m_formulaString = false;
        const quint16 row = b.u16();
        const quint16 col = b.u16();
        if (r.type == rtMulRK) {
            // Pairs of XF and RK value, then the last column.
            const qsizetype pairs = (b.left() - 2) / 6;
            if (!b.ok() || pairs < 0 || b.left() != pairs * 6 + 2)
                return fail(corrupt(m_path));
            // Pairs past the sheet's last column are dropped along with their values.
            for (qsizetype i = 0; i < pairs && col + i < kMaxColumns; ++i) {
                const quint16 xf = b.u16();
                put(row, quint16(col + i), numberText(rkValue(b.u32()), xf));
            }
            return m_error.ok();
        }
        const quint16 xf = b.u16();
        if (!b.ok())
            return fail(corrupt(m_path));
        switch (r.type) {
        case rtNumber: {
            if (b.left() < 8)
                return fail(corrupt(m_path));
            const quint64 low = b.u32();
            // The 8-byte IEEE double is stored little-endian; it is assembled from two u32 reads
            // and copied bitwise.
            const quint64 bits = low | (quint64(b.u32()) << 32);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            put(row, col, numberText(v, xf));
            break;
        }
        case rtRK: {
            const quint32 rk = b.u32();
            if (!b.ok())
                return fail(corrupt(m_path));
            put(row, col, numberText(rkValue(rk), xf));
            break;
        }
        case rtLabelSST: {
            const quint32 index = b.u32();
            if (!b.ok())
                return fail(corrupt(m_path));
            put(row, col, stringAt(index, row, col));
            break;
        }
        case rtLabel:
        case rtRString: {
            QString text;
            if (!b.unicodeString(text))
                return fail(corrupt(m_path));
            put(row, col, std::move(text));
            break;
        }
        case rtBoolErr: {
            const quint8 value = b.u8();
            const quint8 isError = b.u8();
            if (!b.ok())
                return fail(corrupt(m_path));
            if (isError)
                return fail(errorValueCell(m_path, row, col, errorText(value)));
            put(row, col, value ? QStringLiteral("True") : QStringLiteral("False"));
            break;
        }
        case rtFormula: {
            // The saved result: a number, or a marker 0xFFFF in its last two bytes
            // with the kind of result in its first byte.
            if (b.left() < 8)
                return fail(corrupt(m_path));
            // Reads the 8-byte result field in place without advancing the reader. Its first byte
            // gives the result kind, and its third byte gives the Boolean or error value.
            const char *v = r.data.constData() + b.pos();
            if (getU16(v + 6) == 0xFFFF) {
                // Only kinds 0 to 2 produce a cell or an error here.
                switch (quint8(v[0])) {
                case 0: // text: in the STRING record that follows
                    m_formulaString = true;
                    m_formulaRow = row;
                    m_formulaCol = col;
                    break;
                case 1:
                    put(row, col, v[2] ? QStringLiteral("True") : QStringLiteral("False"));
                    break;
                case 2:
                    return fail(errorValueCell(m_path, row, col, errorText(quint8(v[2]))));
                default: // an empty text
                    break;
                }
            } else {
                double d;
                const quint64 bits = quint64(getU32(v)) | (quint64(getU32(v + 4)) << 32);
                std::memcpy(&d, &bits, sizeof d);
                put(row, col, numberText(d, xf));
            }
            break;
        }
        default:
            break;
        }
        return m_error.ok();
    }

    bool nextBuffered(SheetRow &row)
    {
        // The first call reads the whole sheet into m_buffered. Each later call hands on the
        // lowest remaining row number.
        if (!m_collected) {
            while (!m_ended)
                if (!readRecord())
                    return false;
            m_collected = true;
            m_emit = m_buffered.begin();
        }
        while (m_emit != m_buffered.end() && m_emit->second.isEmpty())
            ++m_emit;
        if (m_emit == m_buffered.end())
            return false;
        row.number = m_emit->first + 1;
        row.cells = std::move(m_emit->second);
        // Erasing each row once it is handed on frees its memory while the rest are read out.
        m_emit = m_buffered.erase(m_emit);
        return true;
    }

    QString m_path;
    // gsf_input_memory_new is given FALSE, so libgsf does not own this buffer. It must live here
    // as long as m_file. Members are destroyed in reverse order, so the stream goes before its OLE
    // parent and that parent goes before the file and these bytes.
    QByteArray m_bytes; // the file's bytes, when read from memory
    GPtr<GsfInput> m_file;
    GPtr<GsfInfile> m_ole;
    GPtr<GsfInput> m_stream;
    ByteReader m_in;
    RecordReader m_records;
    Globals m_g;
    BiffRecord m_record;

    qint64 m_start = 0;      // the sheet's BOF
    qint64 m_cellsStart = 0; // the record after it
    qint64 m_end = 0;        // after its EOF
    // Set by scan(). When false, next() goes through the buffered path.
    bool m_ordered = true;
    // Starts at 1 because reading begins after the sheet's BOF. Reaching 0 means the sheet's EOF.
    int m_depth = 1;
    bool m_ended = false;

    // Set by a formula whose result is text; the STRING record that follows supplies the text.
    bool m_formulaString = false;
    quint16 m_formulaRow = 0;
    quint16 m_formulaCol = 0;

    // -1 differs from every row number, so the first cell always starts a new row.
    qint64 m_currentRow = -1;
    QStringList m_current;
    SheetRow m_ready;
    bool m_hasReady = false;

    std::map<int, QStringList> m_buffered;
    std::map<int, QStringList>::iterator m_emit;
    bool m_collected = false;
};

void initGsf()
{
    // A function-local static is initialised once even under concurrent calls, so gsf_init runs
    // exactly once.
    static const bool once = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(once);
}

// The Workbook stream of an OLE2 document (found without regard to case).
SheetError workbookStream(GsfInfile *ole, const QString &path, GPtr<GsfInput> &stream)
{
    const int n = gsf_infile_num_children(ole);
    bool oldBook = false;
    for (int i = 0; i < n; ++i) {
        const char *name = gsf_infile_name_by_index(ole, i);
        if (!name)
            continue;
        const QString s = QString::fromUtf8(name);
        if (s.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            stream = GPtr<GsfInput>(gsf_infile_child_by_index(ole, i));
            if (!stream)
                return corrupt(path);
            return {};
        }
        if (s.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)
            oldBook = true;
    }
    return oldBook ? oldFormat(path) : notWorkbook(path);
}

// Opens either a file path or in-memory bytes. A file is tried memory-mapped first and then with
// stdio. The OLE container is opened around it, and the Workbook stream is returned with all three
// objects owned by the new XlsSheetStream.
std::unique_ptr<XlsSheetStream> openStream(const QString &path, const QByteArray *bytes, SheetError &error)
{
    initGsf();
    GPtr<GsfInput> file;
    GPtr<GsfInfile> ole;
    GPtr<GsfInput> stream;
    QByteArray data;
    if (bytes) {
        // A copy held by the stream. It must stay alive because the memory input does not own its
        // buffer.
        data = *bytes;
        file = GPtr<GsfInput>(gsf_input_memory_new(reinterpret_cast<const guint8 *>(data.constData()),
                                                   gsf_off_t(data.size()), FALSE));
    } else {
        if (!QFileInfo::exists(path)) {
            error = SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(path));
            return nullptr;
        }
        if (!ole::hasOleSignature(path)) {
            error = notWorkbook(path);
            return nullptr;
        }
        GError *err = nullptr;
        file = GPtr<GsfInput>(gsf_input_mmap_new(QFile::encodeName(path).constData(), &err));
        if (!file) {
            // The first error is freed and the pointer reset, because a GError out-parameter must
            // be NULL when it is passed again to the stdio attempt.
            if (err) {
                g_error_free(err);
                err = nullptr;
            }
            file = GPtr<GsfInput>(gsf_input_stdio_new(QFile::encodeName(path).constData(), &err));
        }
        if (!file) {
            const QString reason = err && err->message ? QString::fromUtf8(err->message) : QStringLiteral("无法打开");
            if (err)
                g_error_free(err);
            error = SheetError::make(SheetError::NotFound, QStringLiteral("无法打开文件“%1”：%2").arg(path, reason));
            return nullptr;
        }
    }
    if (!file) {
        error = corrupt(path);
        return nullptr;
    }
    // A path always passed the OLE check above. Memory bytes are opened as OLE only when they
    // begin with that eight-byte prefix.
    const bool isOle = !bytes || data.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    if (isOle) {
        GError *err = nullptr;
        ole = GPtr<GsfInfile>(gsf_infile_msole_new(file.get(), &err));
        if (err)
            g_error_free(err);
        if (!ole) {
            error = SheetError::make(SheetError::NotAWorkbook,
                                     QStringLiteral("文件“%1”不是Excel 97-2003电子表格").arg(path));
            return nullptr;
        }
        if (SheetError e = workbookStream(ole.get(), path, stream)) {
            error = e;
            return nullptr;
        }
    } else {
        // Other memory bytes are read as the BIFF stream itself. The extra reference is needed
        // because m_file and m_stream each release one.
        stream = GPtr<GsfInput>(GSF_INPUT(g_object_ref(file.get())));
    }
    return std::make_unique<XlsSheetStream>(path, std::move(data), std::move(file), std::move(ole), std::move(stream));
}

std::unique_ptr<SheetStream> openSheetOf(std::unique_ptr<XlsSheetStream> s, SheetError &error, const QString &sheetName)
{
    // openStream has already set error when it returned null.
    if (!s)
        return nullptr;
    Globals g;
    if (SheetError e = s->openGlobals(g)) {
        error = e;
        return nullptr;
    }
    if (SheetError e = s->openSheet(std::move(g), sheetName)) {
        error = e;
        return nullptr;
    }
    // Cleared on success so that a caller's earlier error does not remain with a valid stream.
    error = {};
    return s;
}

} // namespace

std::unique_ptr<SheetStream> openXlsStream(const QString &path, SheetError &error, const QString &sheetName)
{
    return openSheetOf(openStream(path, nullptr, error), error, sheetName);
}

// The placeholder name appears in messages in place of a path.
std::unique_ptr<SheetStream> openXlsBytes(const QByteArray &bytes, SheetError &error, const QString &sheetName)
{
    return openSheetOf(openStream(QStringLiteral("(内存)"), &bytes, error), error, sheetName);
}

SheetError xlsSheetNames(const QString &path, QStringList &names)
{
    names.clear();
    SheetError error;
    auto s = openStream(path, nullptr, error);
    if (!s)
        return error;
    Globals g;
    if (SheetError e = s->openGlobals(g))
        return e;
    // Every bound sheet is listed in file order, including ones that are not worksheets and that
    // openSheet would not match.
    for (const BoundSheet &b : g.sheets)
        names.append(b.name);
    return {};
}

} // namespace tabulon::spreadsheet
