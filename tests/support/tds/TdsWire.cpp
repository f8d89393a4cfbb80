/*
 * Writes and reads the bytes of TDS: a little-endian Writer, a Reader that checks bounds, UCS-2
 * conversion, collations with their code pages, and the token writers for server responses. Token
 * writers append to the caller's Writer in the order they are called. Tokens that begin with their
 * own length are built in a separate Writer first, so the size is known before the body is copied.
 * writeRow picks each value's encoding from the column type, so rows need the same column list and
 * collation as the COLMETADATA that precedes them.
 */
#include "TdsWire.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

namespace tds {

QByteArray ucs2(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    // Each UTF-16 unit becomes two bytes, low byte first, so "A" gives 41 00. A surrogate pair
    // passes through as its two units.
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QString fromUcs2(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() / 2);
    // Bytes are read in pairs, low byte first. An odd trailing byte is dropped.
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        out.append(QChar(ushort(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return out;
}

void Writer::u16(quint16 v)
{
    // Little-endian order: 0x1234 is written as 34 12. u32 and u64 are built from this.
    u8(v & 0xFF);
    u8(v >> 8);
}

void Writer::u32(quint32 v)
{
    u16(v & 0xFFFF);
    u16(v >> 16);
}

void Writer::u64(quint64 v)
{
    u32(quint32(v & 0xFFFFFFFFu));
    u32(quint32(v >> 32));
}

void Writer::u32be(quint32 v)
{
    // Big-endian, most significant byte first; writeLoginAck writes the TDS version through this.
    u8(v >> 24);
    u8((v >> 16) & 0xFF);
    u8((v >> 8) & 0xFF);
    u8(v & 0xFF);
}

void Writer::bVarchar(const QString& text)
{
    // The prefix counts UTF-16 units in a single byte.
    u8(quint8(text.size()));
    bytes(ucs2(text));
}

void Writer::usVarchar(const QString& text)
{
    u16(quint16(text.size()));
    bytes(ucs2(text));
}

quint8 Reader::u8()
{
    // A read past the end clears ok and returns 0. Callers can therefore read a whole structure
    // and check ok once.
    if (m_pos + 1 > m_data.size()) {
        m_ok = false;
        return 0;
    }
    return quint8(m_data[m_pos++]);
}

quint16 Reader::u16()
{
    // The low byte is read into a separate variable. Inside one expression, the order of two u8
    // calls would be unspecified.
    const quint16 lo = u8();
    return quint16(lo | (u8() << 8));
}

quint32 Reader::u32()
{
    const quint32 lo = u16();
    return lo | (quint32(u16()) << 16);
}

quint64 Reader::u64()
{
    const quint64 lo = u32();
    return lo | (quint64(u32()) << 32);
}

QByteArray Reader::bytes(int n)
{
    // A failed read moves to the end, so loops that check atEnd stop and later reads fail too.
    if (n < 0 || m_pos + n > m_data.size()) {
        m_ok = false;
        m_pos = m_data.size();
        return {};
    }
    const QByteArray out = m_data.mid(m_pos, n);
    m_pos += n;
    return out;
}

QString Reader::ucs2Chars(int chars)
{
    return fromUcs2(bytes(chars * 2));
}

QByteArray Collation::bytes() const
{
    Writer w;
    // The LCID fills the low 20 bits and the flags the next 8, followed by the sort ID. For
    // chinesePrc, 0x0804 | (0x0D << 20) = 0x00D00804, written as 04 08 D0 00, then 00.
    w.u32(lcid | (quint32(flags) << 20));
    w.u8(sortId);
    return w.data;
}

QByteArray Collation::encode(const QString& text) const
{
    // Code page 65001 is UTF-8. 936 maps to GB18030, and every other page is treated as
    // windows-1252.
    if (codePage == 65001)
        return text.toUtf8();
    QStringEncoder enc(codePage == 936 ? "GB18030" : "windows-1252", QStringEncoder::Flag::Default);
    return enc.encode(text);
}

QString Collation::decode(const QByteArray& bytes) const
{
    if (codePage == 65001)
        return QString::fromUtf8(bytes);
    QStringDecoder dec(codePage == 936 ? "GB18030" : "windows-1252");
    return dec.decode(bytes);
}

Collation Collation::chinesePrc()
{
    return {QStringLiteral("Chinese_PRC_CI_AS"), 0x0804, 0x0D, 0, 936};
}

Collation Collation::sqlLatin1()
{
    return {QStringLiteral("SQL_Latin1_General_CP1_CI_AS"), 0x0409, 0x0D, 52, 1252};
}

Collation Collation::latin1CaseSensitive()
{
    return {QStringLiteral("Latin1_General_CS_AS"), 0x0409, 0x0C, 0, 1252};
}

Collation Collation::fromBytes(const QByteArray& five)
{
    Reader r(five);
    const quint32 info = r.u32();
    Collation c;
    c.lcid = info & 0xFFFFF;
    c.flags = quint8((info >> 20) & 0xFF);
    c.sortId = r.u8();
    // Flag bit 0x40 selects UTF-8. Sort ID 0 with LCID 0x0804 gives 936, and anything else gives
    // 1252, so sqlLatin1 (sort ID 52) reads back as 1252.
    if (c.flags & 0x40)
        c.codePage = 65001;
    else if (c.sortId == 0 && (c.lcid & 0xFFFF) == 0x0804)
        c.codePage = 936;
    else
        c.codePage = 1252;
    return c;
}

namespace {

void writeTypeInfo(Writer& w, const Column& c, const Collation& collation)
{
    // nvarchar gives its maximum length in bytes, twice the character count. The other types use
    // their nullable forms with fixed lengths, so a zero length byte can carry NULL.
    switch (c.type) {
    case ColumnType::NVarChar:
        w.u8(0xE7);
        w.u16(quint16(c.length * 2));
        w.bytes(collation.bytes());
        return;
    case ColumnType::VarChar:
        w.u8(0xA7);
        w.u16(quint16(c.length));
        w.bytes(collation.bytes());
        return;
    case ColumnType::Int:
        w.u8(0x26);
        w.u8(4);
        return;
    case ColumnType::DateTime:
        w.u8(0x6F);
        w.u8(8);
        return;
    case ColumnType::Float:
        w.u8(0x6D);
        w.u8(8);
        return;
    case ColumnType::Bit:
        w.u8(0x68);
        w.u8(1);
        return;
    }
}

} // namespace

void writeColMetadata(Writer& w, const QList<Column>& columns, const Collation& collation)
{
    w.u8(0x81);
    w.u16(quint16(columns.size()));
    for (const Column& c : columns) {
        // Each column is written as a user type, flags with nullable set, TYPE_INFO, then the
        // name.
        w.u32(0);        // user type
        w.u16(0x0001);   // nullable
        writeTypeInfo(w, c, collation);
        w.bVarchar(c.name);
    }
}

void writeRow(Writer& w, const QList<Column>& columns, const QVariantList& values, const Collation& collation)
{
    w.u8(0xD1);
    for (int i = 0; i < columns.size(); ++i) {
        // QList::value returns an invalid QVariant past the end, so a short values list writes
        // NULLs for the remaining columns.
        const QVariant v = values.value(i);
        const bool null = v.isNull();
        switch (columns[i].type) {
        case ColumnType::NVarChar:
        case ColumnType::VarChar: {
            if (null) {
                // For text, NULL is a 16-bit length of 0xFFFF. The fixed nullable types below
                // signal it with a zero length byte.
                w.u16(0xFFFF);
                break;
            }
            const QByteArray b = columns[i].type == ColumnType::NVarChar ? ucs2(v.toString())
                                                                          : collation.encode(v.toString());
            w.u16(quint16(b.size()));
            w.bytes(b);
            break;
        }
        case ColumnType::Int:
            if (null) {
                w.u8(0);
                break;
            }
            w.u8(4);
            w.u32(quint32(v.toInt()));
            break;
        case ColumnType::DateTime:
            if (null) {
                w.u8(0);
                break;
            }
            w.u8(8);
            w.bytes(dateTimeBytes(v.toDateTime()));
            break;
        case ColumnType::Float: {
            if (null) {
                w.u8(0);
                break;
            }
            w.u8(8);
            const double d = v.toDouble();
            quint64 bits;
            // The double's bit pattern is copied out and written little-endian.
            std::memcpy(&bits, &d, sizeof bits);
            w.u64(bits);
            break;
        }
        case ColumnType::Bit:
            if (null) {
                w.u8(0);
                break;
            }
            w.u8(1);
            w.u8(v.toBool() ? 1 : 0);
            break;
        }
    }
}

void writeDone(Writer& w, quint8 token, quint16 status, quint16 command, quint64 rows)
{
    w.u8(token);
    w.u16(status);
    w.u16(command);
    w.u64(rows);
}

void writeError(Writer& w, const ServerError& e, bool info)
{
    Writer body;
    // The body holds the number, state, severity, message, a server name, an empty procedure name
    // and line number 1. The token's length prefix is the size of this body.
    body.u32(quint32(e.number));
    body.u8(quint8(e.state));
    body.u8(quint8(e.severity));
    body.usVarchar(e.message);
    body.bVarchar(QStringLiteral("TDSLISTENER"));
    body.bVarchar(QString());
    body.u32(1);
    w.u8(info ? 0xAB : 0xAA);
    w.u16(quint16(body.data.size()));
    w.bytes(body.data);
}

void writeEnvChange(Writer& w, quint8 type, const QString& newValue, const QString& oldValue)
{
    Writer body;
    body.u8(type);
    body.bVarchar(newValue);
    body.bVarchar(oldValue);
    w.u8(0xE3);
    w.u16(quint16(body.data.size()));
    w.bytes(body.data);
}

void writeCollationChange(Writer& w, const Collation& collation)
{
    Writer body;
    // Environment change type 7 carries the five collation bytes as the new value and an empty old
    // value.
    body.u8(7);
    const QByteArray b = collation.bytes();
    body.u8(quint8(b.size()));
    body.bytes(b);
    body.u8(0);
    w.u8(0xE3);
    w.u16(quint16(body.data.size()));
    w.bytes(body.data);
}

void writeLoginAck(Writer& w)
{
    Writer body;
    body.u8(1);                 // T-SQL
    body.u32be(0x74000004);     // TDS 7.4
    body.bVarchar(QStringLiteral("Microsoft SQL Server"));
    body.u8(15);                // version 15.0.2000
    body.u8(0);
    body.u8(0x07);
    body.u8(0xD0);
    w.u8(0xAD);
    w.u16(quint16(body.data.size()));
    w.bytes(body.data);
}

void writeReturnStatus(Writer& w, qint32 status)
{
    w.u8(0x79);
    w.u32(quint32(status));
}

void writeReturnValueInt(Writer& w, quint16 ordinal, const QString& name, qint32 value)
{
    w.u8(0xAC);
    w.u16(ordinal);
    w.bVarchar(name);
    w.u8(0x01);     // output parameter
    w.u32(0);       // user type
    w.u16(0x0001);  // nullable
    w.u8(0x26);
    w.u8(4);
    w.u8(4);
    w.u32(quint32(value));
}

QByteArray dateTimeBytes(const QDateTime& dt)
{
    static const QDate base(1900, 1, 1);
    Writer w;
    // The day count can be negative for dates before 1900. Time becomes 1/300-second ticks,
    // rounded to the nearest: 1000 ms gives (300000 + 500) / 1000 = 300.
    w.u32(quint32(qint32(base.daysTo(dt.date()))));
    const qint64 ms = dt.time().msecsSinceStartOfDay();
    w.u32(quint32((ms * 300 + 500) / 1000));
    return w.data;
}

QDateTime dateTimeFromBytes(const QByteArray& eight)
{
    Reader r(eight);
    const qint32 days = qint32(r.u32());
    const quint32 ticks = r.u32();
    // Ticks are turned back into milliseconds with rounding: 300 ticks give (300000 + 150) / 300 =
    // 1000 ms, and 1 tick gives 1150 / 300 = 3 ms.
    return QDateTime(QDate(1900, 1, 1).addDays(days), QTime(0, 0).addMSecs(int((qint64(ticks) * 1000 + 150) / 300)));
}

} // namespace tds
