/*
 * Writes an exported table as CSV, tab-separated text, HTML, RTF or a legacy .xls workbook, and
 * maps formats to and from file extensions and row limits. Each text writer opens a TextOut on the
 * path that writeViaTarget hands it and lets forEachShownRow stream the title row and then the
 * data rows. Its callback escapes each cell for the format into TextOut's buffer and calls
 * written(), and TextOut writes the buffer to disk in 64 KiB batches. Any row source error or
 * write failure stops the stream, and finish() reports what is left. writeXls builds the whole
 * workbook in an XlsWriter first and saves it last.
 */
#include "platform/spreadsheet/ExportWriters.h"

#include "platform/spreadsheet/FileTarget.h"
#include "platform/spreadsheet/Utf8Text.h"
#include "platform/spreadsheet/WriterSupport.h"
#include "platform/spreadsheet/XlsWriter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace tabulon::spreadsheet {

namespace {

using namespace writers;

// A buffered UTF-8 text output with error tracking.
class TextOut {
public:
    // The file is only named here; open() must succeed before anything is written.
    explicit TextOut(const QString &path) : m_file(path) {}
    SheetError open()
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return SheetError::make(SheetError::CannotCreate, cannotCreateMessage(m_file.fileName(), m_file.errorString()));
        return {};
    }
    void write(const QString &s)
    {
        utf8::append(m_buf, s);
        written();
    }
    void writeBytes(const QByteArray &b)
    {
        m_buf.append(b);
        written();
    }
    // Direct appends to the buffer, each followed by written().
    QByteArray &buffer() { return m_buf; }
    // Flushes once the buffer reaches 1 << 16 = 65536 bytes, so memory stays bounded while callers
    // append straight into buffer().
    void written()
    {
        if (m_buf.size() >= (1 << 16))
            flushBuffer();
    }
    // Writes the rest of the buffer, then flushes and closes the file. The error text is taken
    // before close(), and the file's error state is checked after it, so a failure while closing
    // also gives WriteFailed.
    SheetError finish()
    {
        flushBuffer();
        if (m_ok && !m_file.flush())
            m_ok = false;
        const QString reason = m_file.errorString();
        m_file.close();
        if (!m_ok || m_file.error() != QFileDevice::NoError)
            return SheetError::make(SheetError::WriteFailed, writeFailedMessage(m_file.fileName(), reason));
        return {};
    }
    bool ok() const { return m_ok; }
    // Builds the error for a stream that stopped early because ok() became false.
    SheetError failure() const
    {
        return SheetError::make(SheetError::WriteFailed, writeFailedMessage(m_file.fileName(), m_file.errorString()));
    }

private:
    // After the first short write, m_ok stays false and later data is dropped instead of written.
    // This keeps the buffer from growing while the row loop runs to its next ok() check.
    void flushBuffer()
    {
        if (!m_ok || m_buf.isEmpty()) {
            m_buf.clear();
            return;
        }
        if (m_file.write(m_buf) != m_buf.size())
            m_ok = false;
        m_buf.resize(0);
    }
    QFile m_file;
    QByteArray m_buf;
    bool m_ok = true;
};


// Streams the table's rows as shown texts, `onRow` once for the titles and once per row.
// The texts are QStrings, or UTF-8 bytes when the rows come as the engine's values
// (rawRows): the same texts either way.
template <typename Fn>
SheetError forEachShownRow(const ExportTable &table, TextOut &out, Fn onRow)
{
    // The title row always goes first, even when the table has no row source; in that case the
    // titles are all that is written and the result is success.
    QStringList texts;
    for (const ExportColumn &c : table.columns)
        texts.append(c.title);
    onRow(texts, true);
    // Engine values are turned into UTF-8 texts, one buffer per column. Each buffer is cleared
    // with resize(0) and reused for every row. The row must hold at least as many cells as there
    // are columns, because row.at(c) is used.
    if (table.rawRows) {
        QList<RawCell> row;
        QList<QByteArray> bytes(table.columns.size());
        // Reading stops as soon as a write fails, so no more rows are pulled from the source after
        // that.
        while (out.ok() && table.rawRows(row)) {
            for (qsizetype c = 0; c < table.columns.size(); ++c) {
                bytes[c].resize(0);
                appendShownText(bytes[c], table.columns.at(c).kind, row.at(c));
            }
            onRow(bytes, false);
        }
    } else if (table.rows) {
        // row.value(c) gives an empty QVariant for a row shorter than the column list, so missing
        // cells come out as shownText of an empty value.
        QVariantList row;
        while (out.ok()) {
            row.clear();
            if (!table.rows(row))
                break;
            texts.clear();
            for (qsizetype c = 0; c < table.columns.size(); ++c)
                texts.append(shownText(table.columns.at(c).kind, row.value(c)));
            onRow(texts, false);
        }
    } else {
        return {};
    }
    // A write failure is reported before endOfRows, which is consulted only when every row was
    // written.
    if (!out.ok())
        return out.failure();
    return endOfRows(table);
}

// Whether a spreadsheet would read the text as a formula (apostrophes before it
// included, so that a guarded text is told from one that begins with an apostrophe).
bool startsFormula(QStringView t)
{
    // Leading apostrophes are skipped first. "'=A1" finds '=' at index 1 and is a formula start;
    // "'''" and "" are not. This lets csvFormulaUnguard tell the guard apostrophe from one that
    // belongs to the text.
    qsizetype i = 0;
    while (i < t.size() && t[i] == u'\'')
        ++i;
    if (i == t.size())
        return false;
    switch (t[i].unicode()) {
    case u'=': case u'+': case u'-': case u'@': case u'\t': case u'\r':
        return true;
    default:
        return false;
    }
}


// startsFormula on a text's UTF-8 bytes (the characters it looks for are ASCII).
bool startsFormula(QByteArrayView t)
{
    // Looks for the same ASCII characters as the QStringView version, so the UTF-8 bytes of a text
    // give the same answer as its UTF-16 form.
    qsizetype i = 0;
    while (i < t.size() && t[i] == '\'')
        ++i;
    if (i == t.size())
        return false;
    switch (t[i]) {
    case '=': case '+': case '-': case '@': case '\t': case '\r':
        return true;
    default:
        return false;
    }
}

// appendCsvField for a text given as UTF-8 bytes.
void appendCsvField(QByteArray &out, QByteArrayView s, bool guard)
{
    // Only ASCII bytes can trigger quoting, and UTF-8 continuation bytes are never ASCII, so
    // checking byte by byte cannot misfire inside a multibyte character.
    bool quote = false;
    for (const char c : s) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        if (guard)
            out.append('\'');
        out.append(s.data(), s.size());
        return;
    }
    // The guard apostrophe goes inside the quotes. For example, =a,b becomes "'=a,b" and a"b
    // becomes "a""b".
    out.append(guard ? "\"'" : "\"");
    for (const char c : s) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
}

// Whether a CSV cell gets the formula guard: a text that starts like a formula, unless
// it is a number in a numeric column (numbers are written as they are).
template <typename Text>
bool csvGuarded(const Text &cell, ColumnKind kind)
{
    // Numbers in Integer or Float columns are written as they are: "-5" starts like a formula but
    // parses as a double, so it is not guarded, while "-abc" in the same column is. Texts in any
    // other column are guarded whenever they start like a formula.
    if (!startsFormula(cell))
        return false;
    if (kind != ColumnKind::Integer && kind != ColumnKind::Float)
        return true;
    bool number = false;
    // Byte texts are decoded first because QByteArray has no locale-free double parse on the same
    // terms as QString.
    if constexpr (std::is_same_v<Text, QByteArray>)
        QString::fromUtf8(cell).toDouble(&number);
    else
        cell.toDouble(&number);
    return !number;
}

// A text on one line of the text export: line breaks and tabs become blanks (CR LF one).
void appendOneLine(QByteArray &out, QStringView s)
{
    // The callback writes a blank for a tab, CR or LF and returns the end of what it wrote;
    // nullptr leaves the character to the normal encoding. A CR followed by LF advances i past the
    // LF, so "a\r\nb" becomes "a b" while "a\n\nb" becomes "a  b".
    utf8::append<1>(out, s, [](char16_t c, char16_t next, char *p, qsizetype &i) -> char * {
        if (c != u'\t' && c != u'\r' && c != u'\n')
            return nullptr;
        if (c == u'\r' && next == u'\n')
            ++i;
        *p = ' ';
        return p + 1;
    });
}

// appendOneLine for a text given as UTF-8 bytes.
void appendOneLine(QByteArray &out, QByteArrayView s)
{
    // ASCII control bytes never appear inside a UTF-8 multibyte sequence, so copying the other
    // bytes one by one keeps every character intact.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\t' && c != '\r' && c != '\n') {
            out.append(c);
            continue;
        }
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            ++i;
        out.append(' ');
    }
}

// A CSV field: quoted (with its quotes doubled) when it holds a separator, a quote or a
// line break; `guard` puts an apostrophe before the text (see csvFormulaGuard).
void appendCsvField(QByteArray &out, QStringView s, bool guard)
{
    bool quote = false;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        if (guard)
            out.append('\'');
        utf8::append(out, s);
        return;
    }
    out.append(guard ? "\"'" : "\"");
    // Only double quotes need extra output inside the quoted field, each one written twice.
    utf8::append<2>(out, s, [](char16_t c, char16_t, char *p, qsizetype &) -> char * {
        return c == u'"' ? utf8::put(p, "\"\"", 2) : nullptr;
    });
    out.append('"');
}

// Escapes the five HTML special characters and turns each line break (CR LF, CR or LF) into one
// <br>. For example, a<b & "c" gives a&lt;b &amp; &quot;c&quot;.
void appendHtml(QByteArray &out, QStringView s)
{
    utf8::append<6>(out, s, [](char16_t c, char16_t next, char *p, qsizetype &i) -> char * {
        switch (c) {
        case u'&': return utf8::put(p, "&amp;", 5);
        case u'<': return utf8::put(p, "&lt;", 4);
        case u'>': return utf8::put(p, "&gt;", 4);
        case u'"': return utf8::put(p, "&quot;", 6);
        case u'\'': return utf8::put(p, "&#39;", 5);
        case u'\r':
            if (next == u'\n')
                ++i;
            return utf8::put(p, "<br>", 4);
        case u'\n': return utf8::put(p, "<br>", 4);
        default: return nullptr;
        }
    });
}

// appendHtml for a text given as UTF-8 bytes.
void appendHtml(QByteArray &out, QByteArrayView s)
{
    // Runs of plain bytes are copied in one append when the next special byte or the end is
    // reached. For "a<b", "a" is copied, then &lt;, then "b" at the end.
    qsizetype plain = 0;   // start of the characters not yet written
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' && c != '\r' && c != '\n')
            continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '&': out.append("&amp;", 5); break;
        case '<': out.append("&lt;", 4); break;
        case '>': out.append("&gt;", 4); break;
        case '"': out.append("&quot;", 6); break;
        case '\'': out.append("&#39;", 5); break;
        case '\r':
            if (i + 1 < s.size() && s[i + 1] == '\n')
                plain = ++i + 1;
            out.append("<br>", 4);
            break;
        default: out.append("<br>", 4);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
}

// One UTF-16 unit of RTF text other than a CR: specials escaped, control characters
// dropped, others as \uN? (N a signed 16-bit number). At most 9 bytes.
char *putRtf(char *p, char16_t u)
{
    switch (u) {
    case u'\\': return utf8::put(p, "\\\\", 2);
    case u'{': return utf8::put(p, "\\{", 2);
    case u'}': return utf8::put(p, "\\}", 2);
    case u'\t': return utf8::put(p, "\\tab ", 5);
    case u'\n': return utf8::put(p, "\\line ", 6);
    default:
        // Tab and LF are handled above, so this drops every other control character, including a
        // CR passed in directly; the appendRtf callers turn CR into \line themselves.
        if (u < 0x20)
            return p; // other control characters are dropped
        if (u < 0x80) {
            *p++ = char(u);
            return p;
        }
        *p++ = '\\';
        *p++ = 'u';
        p = std::to_chars(p, p + 8, u > 0x7FFF ? int(u) - 0x10000 : int(u)).ptr;
        *p++ = '?';
        return p;
    }
}

// RTF is ASCII: a CR LF is one line break.
void appendRtf(QByteArray &out, QStringView text)
{
    const qsizetype at = out.size();
    // Reserves the worst case of 9 bytes per UTF-16 unit and cuts the array back to the bytes
    // actually written afterwards.
    out.resize(at + text.size() * 9);
    char *p = out.data() + at;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            p = utf8::put(p, "\\line ", 6);
        } else {
            p = putRtf(p, u);
        }
    }
    out.resize(p - out.data());
}

// appendRtf for a text given as UTF-8 bytes, decoded here into the same UTF-16 units
// (a character beyond U+FFFF as its two surrogates); malformed bytes go through
// QString, which replaces them.
void appendRtf(QByteArray &out, QByteArrayView s)
{
    // The decoding below reads continuation bytes without checking them, so only well-formed input
    // may reach it; anything else is decoded through QString.
    if (!utf8::isWellFormed(s)) {
        appendRtf(out, QStringView(QString::fromUtf8(s)));
        return;
    }
    const qsizetype at = out.size();
    // 6 bytes per input byte covers every case: an ASCII CR gives \line with its blank (6), a 2-
    // or 3-byte character at most 9, and a 4-byte character two escapes of up to 9 each.
    out.resize(at + s.size() * 6);   // 6 per ASCII byte at most, 9 per 2 or 3 bytes, 18 per 4
    char *p = out.data() + at;
    const auto *b = reinterpret_cast<const unsigned char *>(s.data());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            if (c == '\r') {
                if (i + 1 < n && b[i + 1] == '\n')
                    ++i;
                p = utf8::put(p, "\\line ", 6);
            } else {
                p = putRtf(p, c);
            }
            i += 1;
        } else if (c < 0xE0) {
            p = putRtf(p, char16_t(((c & 0x1F) << 6) | (b[i + 1] & 0x3F)));
            i += 2;
        } else if (c < 0xF0) {
            // Example: E4 B8 AD gives (4 << 12) | (0x38 << 6) | 0x2D = U+4E2D.
            p = putRtf(p, char16_t(((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)));
            i += 3;
        } else {
            const char32_t u = ((char32_t(c) & 0x07) << 18) | ((char32_t(b[i + 1]) & 0x3F) << 12)
                               | ((char32_t(b[i + 2]) & 0x3F) << 6) | (char32_t(b[i + 3]) & 0x3F);
            // Splits the code point into a UTF-16 surrogate pair, as QString would hold it.
            // U+1F600 becomes 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
            p = putRtf(p, char16_t(0xD800 + ((u - 0x10000) >> 10)));
            p = putRtf(p, char16_t(0xDC00 + ((u - 0x10000) & 0x3FF)));
            i += 4;
        }
    }
    out.resize(p - out.data());
}

} // namespace

QString formatExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls: return QStringLiteral("xls");
    case ExportFormat::Csv: return QStringLiteral("csv");
    case ExportFormat::Htm: return QStringLiteral("htm");
    case ExportFormat::Rtf: return QStringLiteral("rtf");
    case ExportFormat::Txt: return QStringLiteral("txt");
    case ExportFormat::Xlsx: return QStringLiteral("xlsx");
    }
    // Reached only for a value outside the enumeration, which gives an empty extension.
    return QString();
}

std::optional<ExportFormat> formatFromExtension(const QString &extension)
{
    // Matching ignores case and an optional leading dot, so ".HTML" gives Htm; "html" and "htm"
    // both map to Htm.
    QString e = extension.toLower();
    if (e.startsWith(QLatin1Char('.')))
        e.remove(0, 1);
    if (e == QLatin1String("xls")) return ExportFormat::Xls;
    if (e == QLatin1String("csv")) return ExportFormat::Csv;
    if (e == QLatin1String("htm") || e == QLatin1String("html")) return ExportFormat::Htm;
    if (e == QLatin1String("rtf")) return ExportFormat::Rtf;
    if (e == QLatin1String("txt")) return ExportFormat::Txt;
    if (e == QLatin1String("xlsx")) return ExportFormat::Xlsx;
    return std::nullopt;
}

std::optional<qint64> recordLimit(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls: return 65535;
    case ExportFormat::Xlsx: return 1048575;
    case ExportFormat::Csv:
    case ExportFormat::Htm:
    case ExportFormat::Rtf:
    case ExportFormat::Txt: break;
    }
    return std::nullopt;
}

SheetError tooManyRecords(ExportFormat format)
{
    // Any format other than Xls gets the .xlsx message.
    if (format == ExportFormat::Xls)
        return SheetError::make(SheetError::TooManyRows,
                                QStringLiteral("Excel 97-2003电子表格(.xls)每个工作表最多只能保存65536行"
                                               "(1行标题和65535行数据)，要导出的数据超过了这个行数，"
                                               "请改用.xlsx或.csv格式"));
    return SheetError::make(SheetError::TooManyRows,
                            QStringLiteral("Excel电子表格(.xlsx)每个工作表最多只能保存1048576行，"
                                           "要导出的数据超过了这个行数，请改用.csv格式"));
}

SheetError exportTable(const ExportTable &table, const QString &path, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Xls: return writeXls(table, path);
    case ExportFormat::Csv: return writeCsv(table, path);
    case ExportFormat::Htm: return writeHtml(table, path);
    case ExportFormat::Rtf: return writeRtf(table, path);
    case ExportFormat::Txt: return writeText(table, path);
    case ExportFormat::Xlsx: return writeXlsx(table, path);
    }
    return SheetError::make(SheetError::BadArgument, QStringLiteral("未知的导出格式"));
}

// ---------------------------------------------------------------- text formats


QString csvFormulaGuard(const QString &text)
{
    // Adds one apostrophe to any text that starts like a formula, including one that already
    // begins with apostrophes: "'=1" becomes "''=1", so csvFormulaUnguard can strip exactly one.
    return startsFormula(text) ? QLatin1Char('\'') + text : text;
}

QString csvFormulaUnguard(const QString &text)
{
    // Strips the apostrophe only when the rest still starts like a formula, so a plain "'abc" is
    // returned unchanged.
    if (text.startsWith(QLatin1Char('\'')) && startsFormula(QStringView(text).mid(1)))
        return text.mid(1);
    return text;
}

// The QString counterpart of appendCsvField, without the guard: quoted, with its quotes doubled,
// only when it holds a comma, quote, CR or LF.
QString csvField(const QString &text)
{
    bool quote = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote)
        return text;
    QString s = text;
    s.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

SheetError writeCsv(const ExportTable &table, const QString &path)
{
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        // The UTF-8 byte order mark EF BB BF is the first thing in the file.
        out.writeBytes(QByteArray("\xEF\xBB\xBF"));
        // The generic lambda runs with QString cells for rows given as QVariants and QByteArray
        // cells for raw rows, and overload resolution picks the matching startsFormula, csvGuarded
        // and appendCsvField.
        SheetError e = forEachShownRow(table, out, [&](const auto &cells, bool titles) {
            QByteArray &b = out.buffer();
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i)
                    b.append(',');
                const auto &cell = cells.at(i);
                // Titles are guarded whenever they start like a formula, because they are not
                // numbers of a numeric column.
                appendCsvField(b, cell, titles ? startsFormula(cell) : csvGuarded(cell, table.columns.at(i).kind));
            }
            b.append("\r\n", 2);
            out.written();
        });
        if (e)
            return e;
        return out.finish();
    });
}

SheetError writeText(const ExportTable &table, const QString &path)
{
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        // Cells are separated by tabs, and each row ends with CR LF. There is no formula guard and
        // no byte order mark, and a cell's own tabs and line breaks become blanks so the row stays
        // on one line.
        SheetError e = forEachShownRow(table, out, [&](const auto &cells, bool) {
            QByteArray &b = out.buffer();
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (i)
                    b.append('\t');
                appendOneLine(b, cells.at(i));
            }
            b.append("\r\n", 2);
            out.written();
        });
        if (e)
            return e;
        return out.finish();
    });
}

QString htmlEscape(const QString &text)
{
    QByteArray b;
    appendHtml(b, text);
    return QString::fromUtf8(b);
}

SheetError writeHtml(const ExportTable &table, const QString &path)
{
    // Without a document title the file name is used without its last extension; "a.b.htm" gives
    // "a.b".
    const QString title = table.documentTitle.isEmpty() ? QFileInfo(path).completeBaseName() : table.documentTitle;
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        out.write(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
                                 "<style>table{border-collapse:collapse;font-size:10pt}"
                                 "th,td{border:1px solid #808080;padding:2px 4px}th{background:#e0e0e0}"
                                 "td.n{text-align:right}</style>\r\n</head>\r\n<body>\r\n<table>\r\n")
                      .arg(htmlEscape(title)));
        SheetError e = forEachShownRow(table, out, [&](const auto &cells, bool titles) {
            QByteArray &b = out.buffer();
            // The title row opens <thead> and, once it ends, <tbody>; the closing text after the
            // rows ends the body, so the body is well formed even when there are no data rows.
            b.append(titles ? "<thead>\r\n<tr>" : "<tr>");
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (titles) {
                    b.append("<th>", 4);
                    appendHtml(b, cells.at(i));
                    b.append("</th>", 5);
                } else {
                    const ColumnKind k = table.columns.at(i).kind;
                    const bool numeric = k == ColumnKind::Integer || k == ColumnKind::Float;
                    // Numeric cells get class "n", which the style in the header aligns to the
                    // right.
                    if (numeric)
                        b.append("<td class=\"n\">", 14);
                    else
                        b.append("<td>", 4);
                    appendHtml(b, cells.at(i));
                    b.append("</td>", 5);
                }
            }
            b.append(titles ? "</tr>\r\n</thead>\r\n<tbody>\r\n" : "</tr>\r\n");
            out.written();
        });
        if (e)
            return e;
        out.write(QStringLiteral("</tbody>\r\n</table>\r\n</body>\r\n</html>\r\n"));
        return out.finish();
    });
}

QString rtfEscape(const QString &text)
{
    QByteArray b;
    appendRtf(b, text);
    return QString::fromLatin1(b);
}

SheetError writeRtf(const ExportTable &table, const QString &path)
{
    // Column widths from the titles (the rows are streamed, so they cannot be measured
    // first); the borders of the row's cells given once for the row.
    QByteArray rowStart = "\\trowd\\trgaph108\\trleft-108"
                          "\\trbrdrt\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10\\trbrdrb\\brdrs\\brdrw10"
                          "\\trbrdrr\\brdrs\\brdrw10\\trbrdrh\\brdrs\\brdrw10\\trbrdrv\\brdrs\\brdrw10";
    int right = -108;
    for (const ExportColumn &c : table.columns) {
        // Each width is clamped to 8 to 40 units of 110 twips, added onto a running right edge
        // that starts at -108 to match \trleft-108. A title width of 6 gives 10 * 110 = 1100, so
        // its first edge is \cellx992.
        right += std::clamp(displayWidth(c.title) + 4, 8, 40) * 110;
        rowStart += "\\cellx" + QByteArray::number(right);
    }
    // rowStart is built once and repeated before every row, titles included, so every row has the
    // same cell borders and edges.
    rowStart += "\r\n\\pard\\intbl\\plain\\f0\\fs20";
    return writeViaTarget(path, [&](const QString &file) -> SheetError {
        TextOut out(file);
        if (SheetError e = out.open())
            return e;
        out.write(QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                                 "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n"
                                 "{\\*\\generator Tabulon;}\\viewkind4\\pard\\plain\\f0\\fs20\r\n"));
        SheetError e = forEachShownRow(table, out, [&](const auto &cells, bool titles) {
            QByteArray &b = out.buffer();
            b.append(rowStart);
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const ColumnKind k = table.columns.at(i).kind;
                const bool alignRight = !titles && (k == ColumnKind::Integer || k == ColumnKind::Float);
                // Both control words are exactly 10 bytes. Data cells of numeric columns are
                // right-aligned, and all other cells, including every title, are left-aligned.
                b.append(alignRight ? "\\intbl\\qr " : "\\intbl\\ql ", 10);
                // Titles are wrapped in a bold group.
                if (titles)
                    b.append("{\\b ", 4);
                appendRtf(b, cells.at(i));
                if (titles)
                    b.append('}');
                b.append("\\cell\r\n", 7);
            }
            b.append("\\row\r\n", 6);
            out.written();
        });
        if (e)
            return e;
        out.write(QStringLiteral("\\pard\\par\r\n}\r\n"));
        return out.finish();
    });
}

// ---------------------------------------------------------------- workbooks

SheetError writeXls(const ExportTable &table, const QString &path)
{
    // At most 256 columns are accepted, checked before any sheet is made.
    if (table.columns.size() > 256)
        return tooManyColumns(QStringLiteral("Excel 97-2003电子表格(.xls)"), 256);
    XlsWriter book;
    if (SheetError e = book.addSheet(table.sheetName.isEmpty() ? QStringLiteral("Sheet1") : table.sheetName))
        return e;
    // Titles go in row 0 in the Title style, and data rows start at row 1.
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        if (SheetError e = book.writeString(0, quint16(c), table.columns.at(c).title, XlsWriter::Title))
            return e;
    // Data is read only through table.rows, and the workbook is built in memory and written in one
    // step by book.save.
    if (table.rows) {
        QVariantList row;
        quint32 r = 1;
        for (;;) {
            row.clear();
            if (!table.rows(row))
                break;
            // The check comes after a row has been fetched, so exactly 65535 data rows pass, and a
            // 65536th row (r = 65536) gives the too-many-records error.
            if (r > *recordLimit(ExportFormat::Xls))
                return tooManyRecords(ExportFormat::Xls);
            for (qsizetype c = 0; c < table.columns.size(); ++c) {
                const ColumnKind kind = table.columns.at(c).kind;
                const QVariant v = row.value(c);
                SheetError e;
                // Values that numericValue turns into a number are written as numbers: Integer
                // columns rounded, Float columns in the two-decimal style, DateTime columns in the
                // date style, and everything else as General.
                if (const auto num = numericValue(kind, v)) {
                    const XlsWriter::Style st = kind == ColumnKind::Float ? XlsWriter::Fixed2
                        : kind == ColumnKind::DateTime                    ? XlsWriter::DateTime
                                                                          : XlsWriter::General;
                    e = book.writeNumber(r, quint16(c), kind == ColumnKind::Integer ? std::round(*num) : *num, st);
                } else {
                    const QString text = shownText(kind, v);
                    if (text.size() > kMaxCellChars)
                        return tooLongText(r + 1, table.columns.at(c).title, text.size());
                    // An empty text leaves the cell blank, with no string record written.
                    if (!text.isEmpty())
                        e = book.writeString(r, quint16(c), text);
                }
                if (e)
                    return e;
            }
            ++r;
        }
        if (SheetError e = endOfRows(table))
            return e;
    }
    return writeViaTarget(path, [&](const QString &file) { return book.save(file); });
}

} // namespace tabulon::spreadsheet
