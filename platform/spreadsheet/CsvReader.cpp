// The CSV reader: the file is decoded and parsed in chunks, one record at a time.
#include "platform/spreadsheet/SheetStream.h"

#include "platform/spreadsheet/ExportWriters.h"

#include <QFile>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <optional>

namespace tabulon::spreadsheet {

namespace {

// Bytes read per call of more() and per pass of the UTF-8 scan in isUtf8File.
constexpr qint64 kChunk = 1 << 16;
// The longest record the reader keeps (characters): far beyond any field of a table,
// and what a quote left open swallows before it is reported.
constexpr qsizetype kMaxRecordChars = 8 * 1024 * 1024;

// Picked once in open(): from a byte order mark, or by scanning the whole file when there is none.
enum class Encoding { Utf8, Utf16LE, Utf16BE, Gb18030 };

// Whether the bytes from `from` on are well-formed UTF-8 (read in chunks).
bool isUtf8File(QFile &f, qint64 from)
{
    // The scan reads to the end of the file and leaves the position there, so the caller must seek
    // back before parsing.
    if (!f.seek(from))
        return false;
    int pending = 0; // continuation bytes still expected
    quint8 lead = 0; // the lead byte of the current sequence, for its second byte's range
    bool second = false;
    for (;;) {
        const QByteArray chunk = f.read(kChunk);
        if (chunk.isEmpty())
            break;
        for (char ch : chunk) {
            const quint8 c = quint8(ch);
            if (pending == 0) {
                if (c < 0x80)
                    continue;
                // Lead bytes C0 and C1 are rejected, as are F5 and above, and so is a stray
                // continuation byte. For example, C3 A9 passes: C3 sets pending to 1 and A9 is a
                // valid continuation.
                if (c >= 0xC2 && c <= 0xDF)
                    pending = 1;
                else if (c >= 0xE0 && c <= 0xEF)
                    pending = 2;
                else if (c >= 0xF0 && c <= 0xF4)
                    pending = 3;
                else
                    return false;
                lead = c;
                second = true;
                continue;
            }
            if ((c & 0xC0) != 0x80)
                return false;
            // Only the byte after the lead has narrowed ranges. For example, E0 followed by 80
            // would be an overlong form and is refused.
            if (second) {
                // No overlong forms, no surrogates, nothing beyond U+10FFFF.
                if ((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c > 0x9F) || (lead == 0xF0 && c < 0x90)
                    || (lead == 0xF4 && c > 0x8F))
                    return false;
                second = false;
            }
            --pending;
        }
    }
    // A sequence cut off by the end of the file makes the whole file count as not UTF-8.
    return pending == 0;
}

// Turns the file's bytes into text chunk by chunk (sequences split between chunks
// are carried over).
class ChunkDecoder {
public:
    explicit ChunkDecoder(Encoding e) : m_encoding(e)
    {
        switch (e) {
        case Encoding::Utf8: m_qt = QStringDecoder(QStringDecoder::Utf8); break;
        case Encoding::Utf16LE: m_qt = QStringDecoder(QStringDecoder::Utf16LE); break;
        case Encoding::Utf16BE: m_qt = QStringDecoder(QStringDecoder::Utf16BE); break;
        case Encoding::Gb18030:
            m_qt = QStringDecoder("GB18030");
            // When Qt has no GB18030 codec, iconv is opened to UTF-16LE. If that fails too,
            // m_iconv stays -1 and decode() falls back further.
            if (!m_qt.isValid()) // Qt without ICU: iconv knows GB18030
                m_iconv = iconv_open("UTF-16LE", "GB18030");
            break;
        }
    }
    ~ChunkDecoder()
    {
        if (m_iconv != iconv_t(-1))
            iconv_close(m_iconv);
    }
    ChunkDecoder(const ChunkDecoder &) = delete;
    ChunkDecoder &operator=(const ChunkDecoder &) = delete;

    // There are three paths: Qt's stateful decoder, the local 8-bit codec applied to each chunk
    // separately, or iconv with a carry of bytes left unfinished between calls.
    void decode(const QByteArray &bytes, QString &out, bool last)
    {
        if (m_qt.isValid()) {
            out += m_qt.decode(bytes);
            return;
        }
        if (m_iconv == iconv_t(-1)) {
            out += QString::fromLocal8Bit(bytes);
            return;
        }
        QByteArray in = m_carry + bytes;
        m_carry.clear();
        // Up to four output bytes per input byte, plus 16, leaves room for surrogate pairs and for
        // two-byte replacements of bad bytes. For example, 100 input bytes give a 416-byte buffer.
        QByteArray buf(in.size() * 4 + 16, Qt::Uninitialized);
        char *inp = in.data();
        size_t inLeft = size_t(in.size());
        char *outp = buf.data();
        size_t outLeft = size_t(buf.size());
        while (inLeft > 0) {
            if (iconv(m_iconv, &inp, &inLeft, &outp, &outLeft) != size_t(-1))
                continue;
            // An incomplete sequence in the last chunk is not carried; it falls through and is
            // replaced byte by byte.
            if (errno == EINVAL && !last) { // a sequence cut by the chunk's end
                m_carry = QByteArray(inp, qsizetype(inLeft));
                break;
            }
            if (outLeft < 2)
                break;
            // U+FFFD is written little-endian (FD FF), matching the UTF-16LE target.
            ++inp; // an undecodable byte becomes U+FFFD
            --inLeft;
            *outp++ = char(0xFD);
            *outp++ = char(0xFF);
            outLeft -= 2;
        }
        const qsizetype produced = buf.size() - qsizetype(outLeft);
        // The output holds UTF-16 code units, so the character count is half the number of bytes
        // produced.
        out += QString(reinterpret_cast<const QChar *>(buf.constData()), produced / 2);
    }

private:
    Encoding m_encoding;
    QStringDecoder m_qt;
    iconv_t m_iconv = iconv_t(-1);
    QByteArray m_carry;
};

// open() must succeed before next() is called, because it creates m_decoder and positions the
// file; openCsvStream keeps this order.
class CsvSheetStream final : public SheetStream {
public:
    CsvSheetStream(const QString &path, QChar separator) : m_path(path), m_file(path), m_separator(separator) {}

    SheetError open()
    {
        if (!m_file.exists())
            return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(m_path));
        if (!m_file.open(QIODevice::ReadOnly))
            return SheetError::make(SheetError::NotFound,
                                    QStringLiteral("无法打开文件“%1”：%2").arg(m_path, m_file.errorString()));
        m_size = m_file.size();
        // peek() leaves the file position unchanged, so the BOM is skipped later by seeking to
        // `start`.
        const QByteArray head = m_file.peek(4);
        Encoding encoding = Encoding::Utf8;
        qint64 start = 0;
        if (head.startsWith("\xEF\xBB\xBF")) {
            start = 3;
        } else if (head.startsWith("\xFF\xFE")) {
            encoding = Encoding::Utf16LE;
            start = 2;
        } else if (head.startsWith("\xFE\xFF")) {
            encoding = Encoding::Utf16BE;
            start = 2;
        } else if (!isUtf8File(m_file, 0)) {
            encoding = Encoding::Gb18030;
        }
        // The scan left the position at the end, so this seek returns to the first byte after any
        // BOM.
        if (m_file.error() != QFileDevice::NoError || !m_file.seek(start))
            return readError();
        m_decoder.emplace(encoding);
        return {};
    }

    bool next(SheetRow &row) override
    {
        while (m_error.ok()) {
            QStringList fields;
            if (!nextRecord(fields))
                return false;
            // A record counts as blank when every field is empty, so a line like ",," is skipped
            // just like an empty line.
            bool blank = true;
            for (const QString &f : std::as_const(fields))
                if (!f.isEmpty()) {
                    blank = false;
                    break;
                }
            if (blank)
                continue; // an empty line is no record
            // The first non-blank record fixes the field count. Later records may have more
            // fields, but fewer is an error naming both record numbers.
            if (m_expectedFields < 0) {
                m_expectedFields = fields.size();
            } else if (fields.size() < m_expectedFields) {
                return fail(SheetError::make(SheetError::Corrupt,
                                             QStringLiteral("第%1行只有%2个字段，少于第%3行的%4个字段")
                                                 .arg(m_record)
                                                 .arg(fields.size())
                                                 .arg(m_firstRecord)
                                                 .arg(m_expectedFields)));
            }
            if (m_firstRecord == 0)
                m_firstRecord = m_record;
            for (QString &f : fields)
                f = csvFormulaUnguard(f);
            // Trailing empty cells are dropped after unguarding, so "a,b,," yields two cells even
            // when m_expectedFields is 4.
            while (!fields.isEmpty() && fields.last().isEmpty())
                fields.removeLast();
            // This is a record count that includes blank lines; a quoted field spanning lines
            // still counts as one record.
            row.number = m_record;
            row.cells = std::move(fields);
            return true;
        }
        return false;
    }

    // The file position is counted in bytes already read in chunks, so it runs ahead of the
    // records parsed so far.
    ReadProgress progress() const override { return {m_file.pos(), m_size}; }

private:
    SheetError readError()
    {
        return SheetError::make(SheetError::NotFound,
                                QStringLiteral("无法读取文件“%1”：%2").arg(m_path, m_file.errorString()));
    }

    // More text into m_text; false at the end of the file.
    bool more()
    {
        if (m_eof)
            return false;
        const QByteArray bytes = m_file.read(kChunk);
        if (m_file.error() != QFileDevice::NoError) {
            fail(readError());
            return false;
        }
        m_eof = bytes.isEmpty() || m_file.atEnd();
        // Consumed text is removed only when refilling, so m_pos stays a valid index into m_text
        // for the whole inner loop.
        if (m_pos > 0) {
            m_text.remove(0, m_pos);
            m_pos = 0;
        }
        // Passing m_eof as `last` lets the decoder drop its carry on the final chunk.
        m_decoder->decode(bytes, m_text, m_eof);
        return true;
    }

    // The fields of the next record (RFC 4180); false at the end of the file or on an error.
    bool nextRecord(QStringList &fields)
    {
        QString field;
        bool quoted = false;       // inside a quoted field
        bool fieldStarted = false; // the field has begun (a quote or a character was read)
        bool any = false;          // the record has begun
        qsizetype size = 0;
        // The count is incremented even when the call finds only the end of the file.
        ++m_record;
        bool wait = false; // a character waits for the one after it
        for (;;) {
            // The buffer is refilled when it is used up, or when a character is waiting for the
            // next one. A false return means end of file or a read error.
            if ((wait || m_pos >= m_text.size()) && !more())
                break;
            wait = false;
            const qsizetype n = m_text.size();
            while (m_pos < n) {
                const QChar c = m_text.at(m_pos);
                // The two characters that decide by the next one wait for it.
                if (((c == u'"' && quoted) || c == u'\r') && m_pos + 1 >= n && !m_eof) {
                    wait = true;
                    break;
                }
                ++m_pos;
                any = true;
                if (quoted) {
                    if (c == u'"') {
                        if (m_pos < n && m_text.at(m_pos) == u'"') {
                            field += u'"';
                            ++m_pos;
                        } else {
                            quoted = false;
                        }
                    } else {
                        field += c;
                    }
                } else if (c == u'"' && !fieldStarted) {
                    quoted = true;
                    fieldStarted = true;
                } else if (c == m_separator) {
                    fields.append(field);
                    field.clear();
                    fieldStarted = false;
                } else if (c == u'\r' || c == u'\n') {
                    if (c == u'\r' && m_pos < n && m_text.at(m_pos) == u'\n')
                        ++m_pos;
                    fields.append(field);
                    return true;
                } else {
                    field += c;
                    fieldStarted = true;
                }
                // This counts consumed characters of the record, with an escaped "" or a CRLF pair
                // counting once.
                if (++size > kMaxRecordChars)
                    return fail(SheetError::make(
                        SheetError::Corrupt,
                        quoted ? QStringLiteral("第%1行：以双引号开始的字段超过%2个字符还没有结束，可能缺少结束的双引号")
                                     .arg(m_record)
                                     .arg(kMaxRecordChars)
                               : QStringLiteral("第%1行超过%2个字符，太长").arg(m_record).arg(kMaxRecordChars)));
            }
            if (!m_error.ok())
                return false;
        }
        // A read error from more() ends the call without returning the partly read fields.
        if (!m_error.ok())
            return false;
        if (quoted)
            return fail(SheetError::make(SheetError::Corrupt,
                                         QStringLiteral("第%1行：以双引号开始的字段直到文件末尾都没有结束的双引号")
                                             .arg(m_record)));
        // Nothing was consumed since the last record, so the data has ended. A final line without
        // a newline is still returned below.
        if (!any)
            return false;
        fields.append(field);
        return true;
    }

    QString m_path;
    QFile m_file;
    QChar m_separator;
    qint64 m_size = 0;
    std::optional<ChunkDecoder> m_decoder;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_eof = false;
    qint64 m_record = 0;
    qint64 m_firstRecord = 0;
    qsizetype m_expectedFields = -1;
};

} // namespace

// On failure the error is set and nullptr is returned, so callers get a stream only after open()
// has succeeded.
std::unique_ptr<SheetStream> openCsvStream(const QString &path, SheetError &error, QChar separator)
{
    auto s = std::make_unique<CsvSheetStream>(path, separator);
    error = s->open();
    if (error)
        return nullptr;
    return s;
}

} // namespace tabulon::spreadsheet
