/*
 * Keeps an INI file in memory as its list of lines, each tagged as a section header, a key=value
 * entry or anything else, so that untouched lines are written back word for word. load decodes and
 * splits the file. Lookups scan the lines in order with case-insensitive names; a section runs
 * from its header to the next header. Writes edit or insert lines in memory and set m_dirty. flush
 * writes every line through QSaveFile, using the newline style found on load, and the destructor
 * flushes any unsaved change.
 */
#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString decodeText(const QByteArray& bytes)
{
    // Windows' "Unicode" files: UTF-16 after a byte-order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        // The byte-order mark decides the byte order (FF FE is little-endian), and its two bytes
        // are skipped before decoding.
        return utf16.decode(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
    }
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    // Any invalid UTF-8 sequence makes hasError true. The whole text is then decoded again as
    // GB18030, or in the local 8-bit encoding when no GB18030 codec is available.
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid())
        return gb.decode(data);
    return QString::fromLocal8Bit(data);
}

// Windows strips one pair of surrounding quotes from a value.
QString unquote(const QString& v)
{
    // Only one pair of matching quotes at both ends is removed: "x" gives x, "x stays as it is,
    // and ""x"" gives "x".
    if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
        return v.mid(1, v.size() - 2);
    return v;
}

bool parseWinInteger(const QString& text, int* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    // Three spellings are accepted, "$FF", "0xFF" and decimal; both hex forms give 255.
    if (t.startsWith('$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The range runs up to UINT_MAX so that unsigned 32-bit values pass: 4294967295 (0xFFFFFFFF)
    // becomes -1 after the cast.
    if (!ok || v < INT_MIN || v > UINT_MAX)
        return false;
    *out = static_cast<int>(v);   // colours above 0x7FFFFFFF wrap as Windows does
    return true;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path)
{
    // A missing or unreadable file leaves no lines, so every read yields its default and the first
    // flush creates the file.
    load();
}

IniFile::~IniFile()
{
    // Any flush error is dropped here; callers who need to know must call flush(&error)
    // themselves.
    if (m_dirty)
        flush();
}

void IniFile::load()
{
    m_lines.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QString text = decodeText(f.readAll());
    // A file whose line ends are all bare LF keeps them when written. A file with any CRLF, or
    // with no line break at all, keeps the CRLF default.
    if (!text.contains(QLatin1String("\r\n")) && text.contains('\n'))
        m_newline = QStringLiteral("\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList rows = text.split('\n');
    // A final newline makes split return one empty last piece. Dropping it stops the file from
    // gaining a blank line on every save.
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    for (const QString& row : rows) {
        Line line;
        line.text = row;
        const QString t = row.trimmed();
        if (t.startsWith('[') && t.contains(']')) {
            line.kind = Line::Section;
            // The name is only the text between '[' and the first ']', so "[Main] ; note" names
            // the section Main.
            line.name = t.mid(1, t.indexOf(']') - 1).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(';') && !t.startsWith('#') && t.contains('=')) {
            // The line is split at the first '=', so "a=b=c" gives key a and value "b=c". Entries
            // above the first header are kept, but no lookup reaches them, because findEntry scans
            // only after headers.
            const int eq = t.indexOf('=');
            line.kind = Line::Entry;
            line.name = t.left(eq).trimmed();
            line.value = unquote(t.mid(eq + 1).trimmed());
        }
        m_lines.push_back(line);
    }
}

int IniFile::findSection(const QString& section) const
{
    for (int i = 0; i < int(m_lines.size()); ++i)
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].name, section))
            return i;
    return -1;
}

int IniFile::sectionEnd(int headerIndex) const
{
    int i = headerIndex + 1;
    // Blank and comment lines up to the next header belong to the section; the last section runs
    // to the end of the file.
    while (i < int(m_lines.size()) && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findEntry(const QString& section, const QString& key) const
{
    // A section may appear more than once in hand-edited files; the first key wins.
    for (int i = 0; i < int(m_lines.size()); ++i) {
        if (m_lines[i].kind != Line::Section || !sameName(m_lines[i].name, section))
            continue;
        const int end = sectionEnd(i);
        // A later copy of the section is searched only when the earlier copies lack the key.
        for (int j = i + 1; j < end; ++j)
            if (m_lines[j].kind == Line::Entry && sameName(m_lines[j].name, key))
                return j;
    }
    return -1;
}

const QString* IniFile::rawValue(const QString& section, const QString& key) const
{
    const int i = findEntry(section, key);
    // The pointer points into m_lines and holds only until the next write changes the vector.
    return i < 0 ? nullptr : &m_lines[i].value;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    return findEntry(section, key) >= 0;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) >= 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line& l : m_lines)
        if (l.kind == Line::Section && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        if (m_lines[i].kind != Line::Section || !sameName(m_lines[i].name, section))
            continue;
        const int end = sectionEnd(i);
        for (int j = i + 1; j < end; ++j)
            if (m_lines[j].kind == Line::Entry && !out.contains(m_lines[j].name, Qt::CaseInsensitive))
                out << m_lines[j].name;
    }
    return out;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const QString* v = rawValue(section, key);
    return v ? *v : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString* v = rawValue(section, key);
    int out = 0;
    // A value that does not parse, such as "abc" or an empty value, yields def rather than 0.
    return (v && parseWinInteger(*v, &out)) ? out : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    const QString* v = rawValue(section, key);
    int out = 0;
    // Any non-zero integer counts as true, so "2" and "$1" are true; a word such as "true" is not
    // an integer and yields def.
    return (v && parseWinInteger(*v, &out)) ? out != 0 : def;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    const QString* v = rawValue(section, key);
    if (!v)
        return def;
    bool ok = false;
    const double d = v->trimmed().toDouble(&ok);
    return ok ? d : def;
}

QDate IniFile::readDate(const QString& section, const QString& key, const QDate& def) const
{
    const QString* v = rawValue(section, key);
    const QDate d = v ? parseDate(*v) : QDate();
    return d.isValid() ? d : def;
}

QTime IniFile::readTime(const QString& section, const QString& key, const QTime& def) const
{
    const QString* v = rawValue(section, key);
    const QTime t = v ? parseTime(*v) : QTime();
    return t.isValid() ? t : def;
}

QDateTime IniFile::readDateTime(const QString& section, const QString& key, const QDateTime& def) const
{
    const QString* v = rawValue(section, key);
    const QDateTime dt = v ? parseDateTime(*v) : QDateTime();
    return dt.isValid() ? dt : def;
}

QTime IniFile::readTimeOfDay(const QString& section, const QString& key, const QTime& def) const
{
    // A value that begins with a date fails as a pure time and is then read as a date and time,
    // keeping only its time.
    const QTime time = readTime(section, key, QTime());
    if (time.isValid())
        return time;
    const QDateTime dt = readDateTime(section, key, QDateTime());
    return dt.isValid() ? dt.time() : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& rawValue)
{
    // A value is one line: a line break inside it would start new entries or sections.
    QString value = rawValue;
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const int entry = findEntry(section, key);
    if (entry >= 0) {
        Line& l = m_lines[entry];
        // When the value and the canonical "name=value" text already match, nothing changes and
        // the file stays clean. A line with blanks around '=' is rewritten and marks the file
        // dirty.
        if (l.value == value && l.text.trimmed() == l.name + '=' + value)
            return;
        l.value = value;
        // Rewriting drops any spacing or quotes the line had but keeps the key's first spelling.
        l.text = l.name + '=' + value;
        m_dirty = true;
        return;
    }
    Line line;
    line.kind = Line::Entry;
    line.name = key;
    line.value = value;
    line.text = key + '=' + value;
    int header = findSection(section);
    if (header < 0) {
        // A new section goes at the end, after one blank line unless the last line is already
        // blank.
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(Line{});
        Line head;
        head.kind = Line::Section;
        head.name = section;
        head.text = '[' + section + ']';
        m_lines.push_back(head);
        m_lines.push_back(line);
    } else {
        // findSection returns the first copy of a duplicated section, so the new key goes there.
        int at = sectionEnd(header);
        while (at > header + 1 && m_lines[at - 1].kind == Line::Other && m_lines[at - 1].text.trimmed().isEmpty())
            --at;   // keep the blank lines that separate sections after the new key
        m_lines.insert(m_lines.begin() + at, line);
    }
    m_dirty = true;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    writeString(section, key, QString::number(value, 'g', 15));
}

void IniFile::writeDate(const QString& section, const QString& key, const QDate& value)
{
    writeString(section, key, formatDate(value));
}

void IniFile::writeTime(const QString& section, const QString& key, const QTime& value)
{
    writeString(section, key, formatTime(value));
}

void IniFile::writeDateTime(const QString& section, const QString& key, const QDateTime& value)
{
    writeString(section, key, formatDateTime(value));
}

void IniFile::eraseSection(const QString& section)
{
    // findSection is called again after each erase because the indices shift. Every copy of the
    // section is removed, its comment lines included.
    for (int header = findSection(section); header >= 0; header = findSection(section)) {
        const int end = sectionEnd(header);
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + end);
        m_dirty = true;
    }
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    // Only the first matching entry is removed, so a later duplicate of the key then becomes the
    // one that is read.
    const int entry = findEntry(section, key);
    if (entry >= 0) {
        m_lines.erase(m_lines.begin() + entry);
        m_dirty = true;
    }
}

bool IniFile::flush(QString* error)
{
    if (!m_dirty)
        return true;
    const QFileInfo info(m_path);
    if (!info.dir().exists())
        QDir().mkpath(info.absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves the old file as it was.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(m_path, f.errorString());
        return false;
    }
    QString text;
    for (const Line& l : m_lines)
        text += l.text + m_newline;
    // toUtf8 writes no byte-order mark, so a file read as UTF-16 or GB18030 is converted to UTF-8
    // at its first save.
    const QByteArray bytes = text.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件 %1：%2").arg(m_path, f.errorString());
        return false;
    }
    m_dirty = false;
    return true;
}

QString IniFile::formatDate(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString IniFile::formatTime(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString IniFile::formatDateTime(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate IniFile::parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in order. A single-digit month or day is accepted with any of the
    // three separators, as are eight digits without separators.
    for (const char* fmt : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(fmt));
        if (d.isValid())
            return d;
    }
    return {};
}

QTime IniFile::parseTime(const QString& text)
{
    const QString t = text.trimmed();
    // "H:m:s.zzz" comes last, so a value with milliseconds fails the first two formats and is then
    // parsed.
    for (const char* fmt : {"H:m:s", "H:m", "H:m:s.zzz"}) {
        const QTime time = QTime::fromString(t, QLatin1String(fmt));
        if (time.isValid())
            return time;
    }
    return {};
}

QDateTime IniFile::parseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // The text is split at the first blank. A date alone gets midnight, and otherwise both halves
    // must parse, or the result is invalid and the caller's default is used.
    const int blank = t.indexOf(' ');
    if (blank < 0) {
        const QDate d = parseDate(t);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    const QDate d = parseDate(t.left(blank));
    const QTime time = parseTime(t.mid(blank + 1));
    if (!d.isValid() || !time.isValid())
        return {};
    return QDateTime(d, time);
}
