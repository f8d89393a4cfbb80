/*
 * Decodes the payloads a TDS client sends into plain structures: LOGIN7 fields with the password
 * unscrambled, SQL batch text, RPC calls with typed parameter values, and transaction-manager
 * requests. Each entry point builds a Reader over the payload. Batch, RPC and transaction parsing
 * first skip the leading header block through skipAllHeaders. RPC parameters go one at a time
 * through readParam, which reads a type byte, its TYPE_INFO and the value, and turns the bytes
 * into a QVariant with the little-endian helpers. Reads past the end never throw: they clear the
 * Reader's ok flag and yield defaults, and parseRpc passes that flag on in RpcCall::ok.
 */
#include "TdsRequests.h"

#include <cstring>

namespace tds {

namespace {

// The header block in front of batches, RPCs and transaction requests.
int skipAllHeaders(const QByteArray& payload)
{
    Reader r(payload);
    // The block begins with its own total length, and that length counts these four bytes. A
    // length under 4 or past the payload's end is not taken as a block, and 0 makes callers read
    // from the start.
    const quint32 total = r.u32();
    if (!r.ok() || total < 4 || int(total) > payload.size())
        return 0;
    return int(total);
}

QString field(const QByteArray& payload, int at)
{
    // LOGIN7 stores each variable field as a pair at a fixed spot: a 16-bit byte offset from the
    // payload start, then a length in UCS-2 characters, so 5 characters span 10 bytes.
    Reader r(payload, at);
    const quint16 offset = r.u16();
    const quint16 chars = r.u16();
    Reader s(payload, offset);
    return s.ucs2Chars(chars);
}

QString unobfuscate(const QByteArray& bytes)
{
    QByteArray plain = bytes;
    for (char& c : plain) {
        // Each byte is XORed with 0xA5 and then its nibbles are swapped. For example 0xB3 ^ 0xA5 =
        // 0x16, and swapping gives 0x61.
        quint8 b = quint8(c) ^ 0xA5;
        c = char(quint8((b << 4) | (b >> 4)));
    }
    return fromUcs2(plain);
}

qint64 signedLe(const QByteArray& b)
{
    qint64 v = 0;
    for (int i = b.size() - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[i]);
    // Bytes are combined from last to first, so the first byte is least significant. Values
    // shorter than 8 bytes with the top bit set are sign-extended: {0xFE, 0xFF} gives 0xFFFE -
    // 0x10000 = -2.
    if (!b.isEmpty() && b.size() < 8 && (quint8(b[b.size() - 1]) & 0x80))
        v -= qint64(1) << (8 * b.size());
    return v;
}

QVariant floatOf(const QByteArray& b)
{
    // Four bytes are a REAL widened to double. Any other size is read as an eight-byte FLOAT.
    if (b.size() == 4) {
        float f;
        std::memcpy(&f, b.constData(), 4);
        return double(f);
    }
    double d;
    std::memcpy(&d, b.constData(), 8);
    return d;
}

QDate dateOf3(const QByteArray& b)
{
    // Three little-endian bytes count days since 0001-01-01, so a count of 1 gives 0001-01-02.
    quint32 days = quint8(b[0]) | (quint8(b[1]) << 8) | (quint8(b[2]) << 16);
    return QDate(1, 1, 1).addDays(days);
}

QTime timeOf(const QByteArray& b, int scale)
{
    quint64 units = 0;
    for (int i = b.size() - 1; i >= 0; --i)
        units = (units << 8) | quint8(b[i]);
    // The value counts units of 10^-scale seconds. Multiplying by 10 once per missing digit brings
    // it to 100 ns units, and dividing by 10000 gives milliseconds: scale 3 with value 1500 gives
    // 15,000,000 units, which is 1500 ms.
    for (int s = scale; s < 7; ++s)
        units *= 10;
    return QTime(0, 0).addMSecs(int(units / 10000));
}

// Reads one parameter's TYPE_INFO and value.
bool readParam(Reader& r, Param* p)
{
    const quint8 type = r.u8();
    // Fixed-length types carry no length byte. The lambda names the type and takes exactly n value
    // bytes.
    auto fixed = [&](const char* name, int n) {
        p->type = QLatin1String(name);
        p->raw = r.bytes(n);
    };
    switch (type) {
    // This type has no length and no value, so value stays an invalid QVariant.
    case 0x1F: p->type = QStringLiteral("null"); return r.ok();
    // signedLe would make 0xFF into -1. The mask keeps tinyint unsigned, so 0xFF stays 255.
    case 0x30: fixed("tinyint", 1); p->value = signedLe(p->raw) & 0xFF; return r.ok();
    case 0x32: fixed("bit", 1); p->value = p->raw[0] != 0; return r.ok();
    case 0x34: fixed("smallint", 2); p->value = signedLe(p->raw); return r.ok();
    case 0x38: fixed("int", 4); p->value = signedLe(p->raw); return r.ok();
    case 0x7F: fixed("bigint", 8); p->value = signedLe(p->raw); return r.ok();
    case 0x3B: fixed("real", 4); p->value = floatOf(p->raw); return r.ok();
    case 0x3E: fixed("float", 8); p->value = floatOf(p->raw); return r.ok();
    case 0x3D: fixed("datetime", 8); p->value = dateTimeFromBytes(p->raw); return r.ok();
    // Nullable forms carry a maximum length, then the actual length. An actual length of 0 means
    // NULL and leaves value unset, while type is still named.
    case 0x24: case 0x26: case 0x68: case 0x6D: case 0x6E: case 0x6F: {
        r.u8();   // maximum length
        const quint8 len = r.u8();
        p->raw = r.bytes(len);
        switch (type) {
        case 0x26: p->type = QStringLiteral("int"); break;
        case 0x68: p->type = QStringLiteral("bit"); break;
        case 0x6D: p->type = QStringLiteral("float"); break;
        case 0x6E: p->type = QStringLiteral("money"); break;
        case 0x6F: p->type = QStringLiteral("datetime"); break;
        default: p->type = QStringLiteral("uniqueidentifier"); break;
        }
        if (len == 0)
            return r.ok();
        // Types with no decoding of their own end up as the hex text of their bytes. These are
        // money, uniqueidentifier and a datetime whose length is not 8.
        if (type == 0x26)
            p->value = signedLe(p->raw);
        else if (type == 0x68)
            p->value = p->raw[0] != 0;
        else if (type == 0x6D)
            p->value = floatOf(p->raw);
        else if (type == 0x6F && len == 8)
            p->value = dateTimeFromBytes(p->raw);
        else
            p->value = p->raw.toHex();
        return r.ok();
    }
    case 0x6A: case 0x6C: {
        // The first byte is a length the code skips. The value starts with a sign byte, where 1
        // means positive, followed by the little-endian magnitude.
        r.u8();
        r.u8();   // precision
        const quint8 scale = r.u8();
        const quint8 len = r.u8();
        p->type = QStringLiteral("decimal");
        p->raw = r.bytes(len);
        if (len > 0) {
            const bool positive = p->raw[0] == 1;
            quint64 magnitude = 0;
            // At most eight magnitude bytes (indices 1 to 8) are combined, highest first.
            for (int i = qMin(int(p->raw.size()) - 1, 8); i >= 1; --i)
                magnitude = (magnitude << 8) | quint8(p->raw[i]);
            QString digits = QString::number(magnitude);
            // The digits are left-padded so at least one digit stands before the point. Magnitude
            // 5 at scale 2 becomes "005", then "0.05".
            while (digits.size() <= scale)
                digits.prepend('0');
            if (scale > 0)
                digits.insert(digits.size() - scale, '.');
            p->value = (positive ? QString() : QStringLiteral("-")) + digits;
        }
        return r.ok();
    }
    case 0x28: {
        const quint8 len = r.u8();
        p->type = QStringLiteral("date");
        p->raw = r.bytes(len);
        // Any length other than 3, including 0 for NULL, leaves value unset.
        if (len == 3)
            p->value = dateOf3(p->raw);
        return r.ok();
    }
    case 0x29: case 0x2A: case 0x2B: {
        const quint8 scale = r.u8();
        const quint8 len = r.u8();
        p->raw = r.bytes(len);
        p->type = type == 0x29 ? QStringLiteral("time") : type == 0x2A ? QStringLiteral("datetime2")
                                                                        : QStringLiteral("datetimeoffset");
        if (len == 0)
            return r.ok();
        // How wide the time part is depends on scale: 3 bytes up to scale 2, 4 bytes up to scale
        // 4, 5 bytes above that. datetime2 and datetimeoffset follow it with three date bytes, so
        // at scale 7 the date is at bytes 5 to 7. Any bytes after the date stay only in raw.
        const int timeBytes = scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
        const QTime t = timeOf(p->raw.left(timeBytes), scale);
        if (type == 0x29)
            p->value = t;
        else
            p->value = QDateTime(dateOf3(p->raw.mid(timeBytes, 3)), t);
        return r.ok();
    }
    case 0xA5: case 0xA7: case 0xAD: case 0xAF: case 0xE7: case 0xEF: {
        // A maximum length of 0xFFFF marks a (max) type whose value is sent as a chunked stream
        // rather than with a 16-bit length.
        const quint16 maxLen = r.u16();
        // varbinary has no collation. The text types read five collation bytes before the value.
        const bool text = type != 0xA5 && type != 0xAD;
        const bool wide = type == 0xE7 || type == 0xEF;
        Collation collation;
        if (text)
            collation = Collation::fromBytes(r.bytes(5));
        p->type = type == 0xE7 ? QStringLiteral("nvarchar") : type == 0xEF ? QStringLiteral("nchar")
                : type == 0xA7 ? QStringLiteral("varchar") : type == 0xAF ? QStringLiteral("char")
                               : QStringLiteral("varbinary");
        bool null = false;
        if (maxLen == 0xFFFF) {
            p->type += QStringLiteral("(max)");
            // The stream starts with an eight-byte total, where all ones means NULL. Then come
            // chunks, each prefixed by a 32-bit length, ending with a zero-length chunk. The loop
            // also stops once a read fails.
            const quint64 total = r.u64();
            if (total == ~quint64(0)) {
                null = true;
            } else {
                for (quint32 chunk = r.u32(); chunk != 0 && r.ok(); chunk = r.u32())
                    p->raw += r.bytes(int(chunk));
            }
        } else {
            const quint16 len = r.u16();
            // A 16-bit length of 0xFFFF means NULL.
            if (len == 0xFFFF)
                null = true;
            else
                p->raw = r.bytes(len);
        }
        if (!null)
            p->value = wide ? QVariant(fromUcs2(p->raw)) : text ? QVariant(collation.decode(p->raw)) : QVariant(p->raw);
        return r.ok();
    }
    case 0x22: case 0x23: case 0x63: {
        // These types read a 32-bit maximum length, a collation for text and ntext, and a 32-bit
        // length in which 0xFFFFFFFF means NULL.
        r.u32();   // maximum length
        Collation collation;
        if (type != 0x22)
            collation = Collation::fromBytes(r.bytes(5));
        p->type = type == 0x63 ? QStringLiteral("ntext") : type == 0x23 ? QStringLiteral("text") : QStringLiteral("image");
        const quint32 len = r.u32();
        if (len == 0xFFFFFFFF)
            return r.ok();
        p->raw = r.bytes(int(len));
        p->value = type == 0x63 ? QVariant(fromUcs2(p->raw)) : type == 0x23 ? QVariant(collation.decode(p->raw))
                                                                            : QVariant(p->raw);
        return r.ok();
    }
    default:
        // With an unknown code the value's length cannot be found, so parsing stops. The type
        // records the code as two hex digits.
        p->type = QStringLiteral("unknown 0x%1").arg(type, 2, 16, QLatin1Char('0'));
        return false;
    }
}

QString procedureName(int id)
{
    // These are IDs sent in place of a procedure name. Any other ID shows as "proc N".
    switch (id) {
    case 1: return QStringLiteral("sp_cursor");
    case 2: return QStringLiteral("sp_cursoropen");
    case 3: return QStringLiteral("sp_cursorprepare");
    case 4: return QStringLiteral("sp_cursorexecute");
    case 5: return QStringLiteral("sp_cursorprepexec");
    case 6: return QStringLiteral("sp_cursorunprepare");
    case 7: return QStringLiteral("sp_cursorfetch");
    case 8: return QStringLiteral("sp_cursoroption");
    case 9: return QStringLiteral("sp_cursorclose");
    case 10: return QStringLiteral("sp_executesql");
    case 11: return QStringLiteral("sp_prepare");
    case 12: return QStringLiteral("sp_execute");
    case 13: return QStringLiteral("sp_prepexec");
    case 14: return QStringLiteral("sp_prepexecrpc");
    case 15: return QStringLiteral("sp_unprepare");
    }
    return QStringLiteral("proc %1").arg(id);
}

} // namespace

Login parseLogin7(const QByteArray& payload)
{
    Login l;
    Reader r(payload);
    r.u32();   // length
    l.tdsVersion = r.u32();
    l.packetSize = r.u32();
    // The flag bytes sit at offset 24. The top bit of the second one marks integrated security.
    r.seek(24);
    r.u8();
    const quint8 flags2 = r.u8();
    l.integrated = flags2 & 0x80;
    // Offset and length pairs start at 36, four bytes each. The pair at 56 is not read.
    l.hostName = field(payload, 36);
    l.user = field(payload, 40);
    {
        Reader p(payload, 44);
        const quint16 offset = p.u16();
        const quint16 chars = p.u16();
        // The password is read by hand because it must be unscrambled before UCS-2 decoding. Its
        // length counts characters, so it spans twice as many bytes.
        l.password = unobfuscate(payload.mid(offset, chars * 2));
    }
    l.application = field(payload, 48);
    l.serverName = field(payload, 52);
    l.library = field(payload, 60);
    l.language = field(payload, 64);
    l.database = field(payload, 68);
    return l;
}

QString parseBatch(const QByteArray& payload)
{
    // Everything after the headers is UCS-2 text. If no valid header block is found, the whole
    // payload is taken.
    return fromUcs2(payload.mid(skipAllHeaders(payload)));
}

RpcCall parseRpc(const QByteArray& payload)
{
    RpcCall call;
    Reader r(payload, skipAllHeaders(payload));
    const quint16 nameLength = r.u16();
    // A name length of 0xFFFF means a 16-bit procedure ID follows instead of a name.
    if (nameLength == 0xFFFF) {
        call.procId = r.u16();
        call.procedure = procedureName(call.procId);
    } else {
        call.procedure = r.ucs2Chars(nameLength);
    }
    r.u16();   // option flags
    // Each parameter has a one-byte name length in characters, then a status byte whose bit 0
    // marks output, then TYPE_INFO and the value. Parsing runs to the end of the payload.
    while (!r.atEnd() && r.ok()) {
        Param p;
        p.name = r.ucs2Chars(r.u8());
        p.output = r.u8() & 0x01;
        // A parameter that cannot be decoded is still kept, so its partial type shows. Parsing
        // stops because the next parameter cannot be located.
        if (!readParam(r, &p)) {
            call.ok = false;
            call.params << p;
            break;
        }
        call.params << p;
    }
    // ok also becomes false if any read ran past the end, even when every parameter was
    // recognised.
    call.ok = call.ok && r.ok();
    return call;
}

QString parseTransaction(const QByteArray& payload, quint16* requestType)
{
    Reader r(payload, skipAllHeaders(payload));
    const quint16 type = r.u16();
    // The caller may pass null to skip the raw type.
    if (requestType)
        *requestType = type;
    switch (type) {
    case 5: return QStringLiteral("BEGIN TRANSACTION");
    case 7: return QStringLiteral("COMMIT");
    case 8: return QStringLiteral("ROLLBACK");
    case 9: return QStringLiteral("SAVE TRANSACTION");
    }
    return QStringLiteral("transaction request %1").arg(type);
}

} // namespace tds
