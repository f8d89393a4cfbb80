/*
 * Tokenizes XML incrementally in pull style. The caller feeds byte chunks through addData and
 * calls next until it returns something other than NeedData, reading the name, attributes or text
 * after each token. Input is kept as UTF-8 in m_buf, with m_pos marking the first unconsumed byte;
 * a UTF-16 byte order mark switches to transcoding and a UTF-8 one is dropped. next handles text
 * runs itself and hands each '<' to scanTag, which either consumes a whole construct or leaves
 * m_pos untouched and asks for more data. Open element names are stacked in one byte array plus
 * start offsets, so each end tag is matched against the innermost open name.
 */
#include "platform/spreadsheet/XmlScanner.h"

#include <algorithm>
#include <cstring>

namespace tabulon::spreadsheet::ooxml {

namespace {

// Default read size of 65536 bytes; bytesWanted raises it when an unfinished token is larger.
constexpr qsizetype kChunk = 1 << 16;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes that end an element or attribute name. '<' and quotes are included so that a malformed tag
// stops the name scan instead of being swallowed into the name.
bool isNameEnd(char c)
{
    return isSpace(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

// Allowed XML code points: NUL and the other C0 controls, surrogates D800–DFFF, and FFFE/FFFF are
// rejected.
bool isXmlChar(quint32 u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)
        || (u >= 0x10000 && u <= 0x10FFFF);
}

// Encodes a code point as 1 to 4 UTF-8 bytes. For example, 0x20AC is at least 0x800 and below
// 0x10000, so it becomes E2 82 AC. The only caller passes values already checked by isXmlChar.
void appendUtf8(QByteArray &out, quint32 u)
{
    if (u < 0x80) {
        out.append(char(u));
    } else if (u < 0x800) {
        out.append(char(0xC0 | (u >> 6)));
        out.append(char(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.append(char(0xE0 | (u >> 12)));
        out.append(char(0x80 | ((u >> 6) & 0x3F)));
        out.append(char(0x80 | (u & 0x3F)));
    } else {
        out.append(char(0xF0 | (u >> 18)));
        out.append(char(0x80 | ((u >> 12) & 0x3F)));
        out.append(char(0x80 | ((u >> 6) & 0x3F)));
        out.append(char(0x80 | (u & 0x3F)));
    }
}

qsizetype find(const QByteArray &buf, qsizetype from, const char *what)
{
    return buf.indexOf(QByteArrayView(what), from);
}

} // namespace

void XmlScanner::addData(const QByteArray &chunk)
{
    // Drops the bytes already consumed, so positions restart at zero. Name, text and attribute
    // views from earlier tokens point into m_buf and are stale after this call.
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    if (!m_started) {
        m_started = true;
        // Byte order marks are looked for only in the very first chunk.
        if (chunk.startsWith("\xFF\xFE") || chunk.startsWith("\xFE\xFF")) {
            m_utf16 = true;
            // The decoder is a member because it is stateful: a code unit or surrogate pair split
            // across chunks is completed when the next chunk arrives. Its output is converted to
            // UTF-8, so the scanner only ever sees UTF-8.
            m_utf16Decoder = QStringDecoder(chunk.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                                         : QStringDecoder::Utf16BE);
            m_buf.append(QString(m_utf16Decoder.decode(QByteArrayView(chunk).sliced(2))).toUtf8());
            return;
        }
        if (chunk.startsWith("\xEF\xBB\xBF")) {
            m_buf.append(QByteArrayView(chunk).sliced(3));
            return;
        }
    }
    if (m_utf16)
        m_buf.append(QString(m_utf16Decoder.decode(chunk)).toUtf8());
    else
        m_buf.append(chunk);
}

qsizetype XmlScanner::bytesWanted() const
{
    // m_pending holds the bytes of an unfinished tag or text run already buffered. If 200000 such
    // bytes are waiting, 200000 is asked for rather than 65536.
    return std::max(kChunk, m_pending);
}

XmlScanner::Token XmlScanner::fail(const QString &message)
{
    // next checks m_failed before anything else, so scanning stops after the first error.
    m_failed = true;
    m_error = message;
    return Error;
}

QByteArrayView XmlScanner::localName(QByteArrayView qualified)
{
    // Keeps only what follows the last colon: "x:row" gives "row", a name without a colon is
    // returned whole, and "a:" gives an empty view.
    for (qsizetype i = qualified.size() - 1; i >= 0; --i)
        if (qualified[i] == ':')
            return qualified.sliced(i + 1);
    return qualified;
}

// Expands the five predefined entities and decimal or hex character references, and turns CR and
// CRLF into LF. It returns false on an unknown or malformed reference, leaving out partly filled.
bool XmlScanner::decode(QByteArrayView raw, QByteArray &out)
{
    const qsizetype n = raw.size();
    if (!raw.contains('&') && !raw.contains('\r')) {
        out.resize(n);
        if (n)
            std::memcpy(out.data(), raw.data(), size_t(n));
        return true;
    }
    out.resize(0);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char c = raw[i];
        if (c == '\r') { // line ends read as LF
            out.append('\n');
            if (i + 1 < n && raw[i + 1] == '\n')
                ++i;
            continue;
        }
        if (c != '&') {
            out.append(c);
            continue;
        }
        // The text between '&' and ';' may be at most eleven bytes, enough for "#x10FFFF" or
        // "#1114111"; a missing ';' fails.
        const qsizetype semi = raw.indexOf(';', i + 1);
        if (semi < 0 || semi - i > 12)
            return false;
        const QByteArrayView ref = raw.sliced(i + 1, semi - i - 1);
        if (ref == "lt")
            out.append('<');
        else if (ref == "gt")
            out.append('>');
        else if (ref == "amp")
            out.append('&');
        else if (ref == "quot")
            out.append('"');
        else if (ref == "apos")
            out.append('\'');
        else if (ref.size() >= 2 && ref[0] == '#') {
            // Only a lowercase 'x' marks hex. "&#X41;" fails because 'X' is then taken as a
            // decimal digit.
            const bool hex = ref[1] == 'x';
            const QByteArrayView digits = ref.sliced(hex ? 2 : 1);
            if (digits.isEmpty())
                return false;
            quint32 u = 0;
            for (char d : digits) {
                int v;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                else
                    return false;
                // Checked after every digit, so long digit strings cannot overflow u. "&#65;"
                // gives 6, then 65, which is 'A'; "&#x110000;" fails at its last digit.
                u = u * (hex ? 16 : 10) + quint32(v);
                if (u > 0x10FFFF)
                    return false;
            }
            if (!isXmlChar(u))
                return false;
            appendUtf8(out, u);
        } else {
            return false;
        }
        // The loop's ++i then steps past the ';'.
        i = semi;
    }
    return true;
}

QString XmlScanner::text() const
{
    return QString::fromUtf8(m_text);
}

void XmlScanner::appendText(QString &out) const
{
    out += QString::fromUtf8(m_text);
}

void XmlScanner::appendText(QByteArray &utf8) const
{
    // Skips the UTF-16 round trip of the QString overload.
    utf8.append(m_text);
}

XmlScanner::Token XmlScanner::next()
{
    if (m_failed)
        return Error;
    // m_pending is set again only by a NeedData return, so bytesWanted falls back to the default
    // once progress is made.
    m_pending = 0;
    // This is the EndElement half of a self-closing tag. It uses the copied name because m_buf may
    // have been compacted since the start tag was scanned.
    if (m_closeNext) {
        m_closeNext = false;
        m_name = m_emptyName;
        return EndElement;
    }
    for (;;) {
        // Running out of bytes ends the document only when m_finished is set, a root was seen and
        // no element is still open.
        if (m_pos >= m_buf.size()) {
            if (!m_finished)
                return NeedData;
            if (!m_sawRoot)
                return fail(QStringLiteral("文档中没有元素"));
            if (!noneOpen())
                return fail(QStringLiteral("文档不完整：元素<%1>没有结束").arg(QString::fromUtf8(innermostOpen())));
            return EndDocument;
        }
        if (m_buf.at(m_pos) != '<') {
            const char *start = m_buf.constData() + m_pos;
            // Text runs to the next '<'. Without one, the whole run is held back until more data
            // arrives, so each run is reported as a single Characters token.
            const void *lt = std::memchr(start, '<', size_t(m_buf.size() - m_pos));
            if (!lt && !m_finished) {
                m_pending = m_buf.size() - m_pos;
                return NeedData;
            }
            const qsizetype end = lt ? qsizetype(static_cast<const char *>(lt) - m_buf.constData()) : m_buf.size();
            const QByteArrayView raw(start, end - m_pos);
            m_pos = end;
            // Between top-level constructs only whitespace is allowed; it is consumed without
            // producing a token.
            if (noneOpen()) {
                for (char c : raw)
                    if (!isSpace(c))
                        return fail(QStringLiteral("元素之外有文字"));
                continue;
            }
            // Decoded text lives in m_decoded so that m_text can view it; otherwise m_text views
            // m_buf directly.
            if (raw.contains('&') || raw.contains('\r')) {
                if (!decode(raw, m_decoded))
                    return fail(QStringLiteral("无效的字符引用"));
                m_text = m_decoded;
            } else {
                m_text = raw;
            }
            return Characters;
        }
        const Token t = scanTag(m_pos);
        // A null m_text with Characters is scanTag's signal that no token was produced, so the
        // loop continues at the new m_pos.
        if (t != Characters || !m_text.isNull())
            return t;
        // a declaration, processing instruction or comment: skipped
    }
}

// Scans the construct whose '<' is at lt. Only success moves m_pos past it. On NeedData m_pos
// stays at lt, so once data is added the next call rescans the whole tag from the start.
XmlScanner::Token XmlScanner::scanTag(qsizetype lt)
{
    const qsizetype size = m_buf.size();
    // With input finished, a cut-off construct is an error. Otherwise m_pending is set to the
    // bytes from '<' to the end of the buffer.
    auto needData = [&]() -> Token {
        if (m_finished)
            return fail(QStringLiteral("文档不完整"));
        m_pending = size - lt;
        return NeedData;
    };
    if (lt + 2 > size)
        return needData();
    const char second = m_buf.at(lt + 1);
    // A "<!" with fewer than four bytes buffered falls through to the CDATA test below, which
    // waits for nine bytes. This lets a "<!-" split across chunks still be recognized as a comment
    // later.
    if (second == '?' || (second == '!' && lt + 4 <= size && m_buf.at(lt + 2) == '-' && m_buf.at(lt + 3) == '-')) {
        const bool comment = second == '!';
        const qsizetype end = find(m_buf, lt + (comment ? 4 : 2), comment ? "-->" : "?>");
        if (end < 0)
            return needData();
        m_pos = end + (comment ? 3 : 2);
        m_text = QByteArrayView(); // nothing to report
        return Characters;
    }
    // Any "<!" that is neither a comment nor CDATA, such as a DOCTYPE, fails.
    if (second == '!') {
        static const char cdata[] = "<![CDATA[";
        const qsizetype cdataLength = qsizetype(sizeof cdata - 1);
        if (lt + cdataLength > size)
            return needData();
        if (QByteArrayView(m_buf.constData() + lt, cdataLength) != QByteArrayView(cdata))
            return fail(QStringLiteral("不支持文档类型声明"));
        const qsizetype end = find(m_buf, lt + cdataLength, "]]>");
        if (end < 0)
            return needData();
        // CDATA counts as text, so it is rejected outside all elements, even when empty.
        if (noneOpen())
            return fail(QStringLiteral("元素之外有文字"));
        const QByteArrayView raw(m_buf.constData() + lt + cdataLength, end - lt - cdataLength);
        m_pos = end + 3;
        // Line ends are normalized as in decode, but entity references are left as written since
        // CDATA content is literal.
        if (raw.contains('\r')) {
            QByteArray plain = raw.toByteArray();
            plain.replace("\r\n", "\n");
            plain.replace('\r', '\n');
            m_decoded = plain;
            m_text = m_decoded;
        } else {
            m_text = raw;
        }
        // Forces a non-null empty view for "<![CDATA[]]>"; a null m_text would make next skip the
        // section as if it were a comment.
        if (m_text.isNull())
            m_text = QByteArrayView("", 0);
        return Characters;
    }
    if (second == '/') {
        // Whitespace before '>' is trimmed. The full qualified name, prefix included, must then
        // equal the innermost open name.
        const qsizetype gt = m_buf.indexOf('>', lt + 2);
        if (gt < 0)
            return needData();
        QByteArrayView qualified(m_buf.constData() + lt + 2, gt - lt - 2);
        while (!qualified.isEmpty() && isSpace(qualified.back()))
            qualified.chop(1);
        if (noneOpen() || innermostOpen() != qualified)
            return fail(QStringLiteral("结束标记</%1>与开始标记不符").arg(QString::fromUtf8(qualified.first(std::min<qsizetype>(qualified.size(), 40)))));
        // Pops the innermost name by cutting m_openNames back to where that name began; m_name
        // gets only the local part.
        m_openNames.truncate(m_openStarts.back());
        m_openStarts.pop_back();
        m_pos = gt + 1;
        m_name = localName(qualified);
        return EndElement;
    }
    // A start tag: name, attributes with quoted values, then > or />.
    qsizetype i = lt + 1;
    // The element name runs up to the first name-ending byte; reaching the buffer end first means
    // the tag is incomplete.
    while (i < size && !isNameEnd(m_buf.at(i)))
        ++i;
    if (i >= size)
        return needData();
    const QByteArrayView qualified(m_buf.constData() + lt + 1, i - lt - 1);
    // For example, "< a>" and "<>" give an empty name.
    if (qualified.isEmpty())
        return fail(QStringLiteral("元素没有名称"));
    // Cleared on every attempt, because a NeedData return below leaves a partial list that the
    // rescan rebuilds.
    m_attributes.clear();
    bool empty = false;
    for (;;) {
        while (i < size && isSpace(m_buf.at(i)))
            ++i;
        if (i >= size)
            return needData();
        const char c = m_buf.at(i);
        if (c == '>') {
            ++i;
            break;
        }
        if (c == '/') {
            if (i + 1 >= size)
                return needData();
            if (m_buf.at(i + 1) != '>')
                return fail(QStringLiteral("元素<%1>的标记有误").arg(QString::fromUtf8(qualified.first(std::min<qsizetype>(qualified.size(), 40)))));
            i += 2;
            empty = true;
            break;
        }
        const qsizetype nameStart = i;
        while (i < size && !isNameEnd(m_buf.at(i)))
            ++i;
        if (i >= size)
            return needData();
        const QByteArrayView attrName(m_buf.constData() + nameStart, i - nameStart);
        while (i < size && isSpace(m_buf.at(i)))
            ++i;
        if (i >= size)
            return needData();
        // Each attribute must be a name, optional spaces, '=', optional spaces and a quoted value.
        // A bare name, as in "<a b>", fails here.
        if (attrName.isEmpty() || m_buf.at(i) != '=')
            return fail(QStringLiteral("元素<%1>的属性有误").arg(QString::fromUtf8(qualified.first(std::min<qsizetype>(qualified.size(), 40)))));
        ++i;
        while (i < size && isSpace(m_buf.at(i)))
            ++i;
        if (i >= size)
            return needData();
        const char quote = m_buf.at(i);
        if (quote != '"' && quote != '\'')
            return fail(QStringLiteral("元素<%1>的属性值没有引号").arg(QString::fromUtf8(qualified.first(std::min<qsizetype>(qualified.size(), 40)))));
        // The value ends at the next quote of the same kind, so the other kind may appear inside
        // it.
        const qsizetype close = m_buf.indexOf(quote, i + 1);
        if (close < 0)
            return needData();
        // Attributes are kept in order of appearance, and their names keep only the local part, so
        // "r:id" is stored as "id". Values are raw views into m_buf whose entity references are
        // not expanded here.
        m_attributes.push_back({localName(attrName), QByteArrayView(m_buf.constData() + i + 1, close - i - 1)});
        i = close + 1;
    }
    // Only the first top-level start tag becomes the root; another element at top level after it
    // fails.
    if (noneOpen()) {
        if (m_sawRoot)
            return fail(QStringLiteral("文档有多个根元素"));
        m_sawRoot = true;
    }
    m_pos = i;
    m_name = localName(qualified);
    if (empty) {
        // The matching EndElement is deferred to the next call. The name is copied because m_name
        // views m_buf, which addData may compact before then. Self-closing elements never go onto
        // the open stack.
        m_closeNext = true;
        m_emptyName.resize(0);   // keeps its room
        m_emptyName.append(m_name.data(), m_name.size());
    } else {
        // The offset is taken before the append, so it marks where this name starts. With
        // "sheetData" and "row" open, starts are {0, 9}, and the next push records 12.
        m_openStarts.push_back(m_openNames.size());
        m_openNames.append(qualified.data(), qualified.size());
    }
    return StartElement;
}

} // namespace tabulon::spreadsheet::ooxml
