/*
 * Writes a zip archive to one file in order. beginEntry writes a local header with the checksum
 * and sizes zeroed. write feeds the data through one raw deflate stream (no zlib header) while
 * counting its CRC-32 and length. endEntry finishes the stream and appends a data descriptor.
 * finish writes the central directory and end record from the entries remembered along the way.
 * Calls must come in that order, one entry at a time. Any failure is sticky: the first error is
 * kept and every later call returns false.
 */
#include "platform/spreadsheet/ZipWriter.h"

#include <algorithm>

namespace tabulon::spreadsheet {

namespace {

constexpr quint16 kVersion = 20;          // 2.0: deflate
// Bit 3 tells readers that the checksum and sizes follow the data; bit 11 marks the names as
// UTF-8.
constexpr quint16 kFlags = 0x0008 | 0x0800; // sizes in a data descriptor; UTF-8 names
constexpr quint16 kDeflate = 8;
constexpr quint16 kDosTime = 0;
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01
// The largest size or offset that the 32-bit zip fields can hold.
constexpr quint64 kLimit = 0xFFFFFFFFu;
// Compressed output gathers up to 256 KiB before it is written.
constexpr qsizetype kOutChunk = 1 << 18;

void u16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void u32(QByteArray &b, quint32 v)
{
    u16(b, quint16(v & 0xFFFF));
    u16(b, quint16(v >> 16));
}

} // namespace

ZipWriter::ZipWriter(const QString &path) : m_file(path) {}

ZipWriter::~ZipWriter()
{
    if (m_zReady)
        deflateEnd(&m_z);
}

// Keeps only the first error and always returns false, so callers can return its result directly.
bool ZipWriter::fail(const QString &why)
{
    if (!m_failed) {
        m_failed = true;
        m_error = why;
    }
    return false;
}

bool ZipWriter::open()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(m_file.errorString());
    // Level 2 finds longer matches than level 1 in the repetitive XML of a sheet, and
    // so is both faster and tighter there.
    if (deflateInit2(&m_z, 2, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail(QStringLiteral("内存不足"));
    m_zReady = true;
    return true;
}

bool ZipWriter::put(const char *data, qsizetype size)
{
    if (m_failed)
        return false;
    if (m_file.write(data, size) != size)
        return fail(m_file.errorString());
    m_offset += quint64(size);
    // The limit is checked after the bytes reach the file. From then on every call fails.
    if (m_offset > kLimit)
        return fail(QStringLiteral("文件超过4 GB"));
    return true;
}

bool ZipWriter::beginEntry(const QString &name)
{
    if (m_failed || m_inEntry)
        return false;
    Entry e;
    e.name = name.toUtf8();
    // The header's offset is kept for the central directory.
    e.offset = m_offset;
    QByteArray h;
    u32(h, 0x04034b50);
    u16(h, kVersion);
    u16(h, kFlags);
    u16(h, kDeflate);
    u16(h, kDosTime);
    u16(h, kDosDate);
    u32(h, 0); // checksum and sizes follow the data
    u32(h, 0);
    u32(h, 0);
    u16(h, quint16(e.name.size()));
    u16(h, 0);
    h.append(e.name);
    m_entries.push_back(e);
    m_inEntry = true;
    // Each entry starts a fresh deflate stream, so every entry decompresses on its own.
    deflateReset(&m_z);
    return put(h.constData(), h.size());
}

bool ZipWriter::deflateInto(int flush)
{
    for (;;) {
        const qsizetype at = m_out.size();
        // The buffer grows by one chunk per round and is trimmed back to what deflate produced.
        m_out.resize(at + kOutChunk);
        m_z.next_out = reinterpret_cast<Bytef *>(m_out.data() + at);
        m_z.avail_out = uInt(kOutChunk);
        const int rc = deflate(&m_z, flush);
        m_out.resize(at + kOutChunk - qsizetype(m_z.avail_out));
        if (rc == Z_STREAM_ERROR)
            return fail(QStringLiteral("压缩失败"));
        // A full chunk goes to the file and counts toward the compressed size. Smaller output
        // stays in m_out across calls.
        if (m_out.size() >= kOutChunk) {
            Entry &e = m_entries.back();
            e.compressed += quint64(m_out.size());
            const bool ok = put(m_out.constData(), m_out.size());
            m_out.resize(0);
            if (!ok)
                return false;
        }
        // With Z_FINISH the loop runs until the stream ends. Otherwise it stops once deflate has
        // taken all the input; output deflate holds back stays in its state.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : m_z.avail_in == 0)
            return true;
    }
}

bool ZipWriter::write(const char *data, qsizetype size)
{
    if (m_failed || !m_inEntry)
        return false;
    Entry &e = m_entries.back();
    // Size and CRC count the uncompressed bytes, and the 4 GB check comes before compressing.
    // Passing the running crc, which starts at 0, continues one CRC-32 across writes.
    e.size += quint64(size);
    if (e.size > kLimit)
        return fail(QStringLiteral("文件超过4 GB"));
    e.crc = quint32(crc32_z(e.crc, reinterpret_cast<const Bytef *>(data), size_t(size)));
    m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_z.avail_in = uInt(size);
    return deflateInto(Z_NO_FLUSH);
}

bool ZipWriter::endEntry()
{
    if (m_failed || !m_inEntry)
        return false;
    m_z.next_in = nullptr;
    m_z.avail_in = 0;
    if (!deflateInto(Z_FINISH))
        return false;
    Entry &e = m_entries.back();
    // Whatever output is left after the final flush is written here.
    e.compressed += quint64(m_out.size());
    if (!put(m_out.constData(), m_out.size()))
        return false;
    m_out.resize(0);
    m_inEntry = false;
    QByteArray d;
    u32(d, 0x08074b50);
    u32(d, e.crc);
    // The 32-bit casts fit because write and put refuse anything past kLimit.
    u32(d, quint32(e.compressed));
    u32(d, quint32(e.size));
    return put(d.constData(), d.size());
}

bool ZipWriter::finish()
{
    // An open entry or an earlier failure stops here. An earlier error message is kept when there
    // is one.
    if (m_failed || m_inEntry)
        return fail(m_error.isEmpty() ? QStringLiteral("写入未完成") : m_error);
    const quint64 start = m_offset;
    QByteArray cd;
    for (const Entry &e : m_entries) {
        u32(cd, 0x02014b50);
        u16(cd, kVersion);
        u16(cd, kVersion);
        u16(cd, kFlags);
        u16(cd, kDeflate);
        u16(cd, kDosTime);
        u16(cd, kDosDate);
        u32(cd, e.crc);
        u32(cd, quint32(e.compressed));
        u32(cd, quint32(e.size));
        u16(cd, quint16(e.name.size()));
        u16(cd, 0); // extra
        u16(cd, 0); // comment
        u16(cd, 0); // disk
        u16(cd, 0); // internal attributes
        u32(cd, 0); // external attributes
        u32(cd, quint32(e.offset));
        cd.append(e.name);
    }
    QByteArray end;
    u32(end, 0x06054b50);
    u16(end, 0);
    u16(end, 0);
    // The entry count is written twice, for this disk and in total.
    u16(end, quint16(m_entries.size()));
    u16(end, quint16(m_entries.size()));
    u32(end, quint32(cd.size()));
    u32(end, quint32(start));
    u16(end, 0);
    if (!put(cd.constData(), cd.size()) || !put(end.constData(), end.size()))
        return false;
    // Flush and close are checked separately so that a write error at close is not lost.
    if (!m_file.flush())
        return fail(m_file.errorString());
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    return true;
}

} // namespace tabulon::spreadsheet
