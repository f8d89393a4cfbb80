#pragma once
// Low-level helpers for BIFF8 records (Excel 97-2003): little-endian writers and the
// reading of a record stream. Internal to the spreadsheet library.

#include <QByteArray>
#include <QString>

#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>

namespace tabulon::spreadsheet::biff {

constexpr int kMaxRecordData = 8224; // BIFF8: data bytes of one record
constexpr quint32 kMaxRows = 65536;
constexpr quint32 kMaxColumns = 256;
constexpr int kMaxStringChars = 32767;

// Record types used here.
enum : quint16 {
    rtEOF = 0x000A, rtBOF = 0x0809, rtCodePage = 0x0042, rtDSF = 0x0161, rtWindow1 = 0x003D,
    rtDateMode = 0x0022, rtFont = 0x0031, rtFormat = 0x041E, rtXF = 0x00E0, rtStyle = 0x0293,
    rtBoundSheet = 0x0085, rtSST = 0x00FC, rtExtSST = 0x00FF, rtContinue = 0x003C,
    rtDimensions = 0x0200, rtWindow2 = 0x023E, rtNumber = 0x0203, rtLabelSST = 0x00FD,
    rtLabel = 0x0204, rtRK = 0x027E, rtMulRK = 0x00BD, rtBlank = 0x0201, rtMulBlank = 0x00BE,
    rtBoolErr = 0x0205, rtFormula = 0x0006, rtString = 0x0207, rtShrFmla = 0x04BC,
    rtArray = 0x0221, rtTable = 0x0236, rtRString = 0x00D6, rtRow = 0x0208, rtDBCell = 0x00D7,
    rtIndex = 0x020B, rtColInfo = 0x007D, rtDefColWidth = 0x0055, rtFilePass = 0x002F,
    rtXFExt = 0x087D, rtXFCrc = 0x087C,
};

inline void putU8(QByteArray &b, quint8 v) { b.append(char(v)); }
inline void putU16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void putU32(QByteArray &b, quint32 v)
{
    putU16(b, quint16(v & 0xFFFF));
    putU16(b, quint16(v >> 16));
}
inline void putF64(QByteArray &b, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    putU32(b, quint32(bits & 0xFFFFFFFFu));
    putU32(b, quint32(bits >> 32));
}
inline quint16 getU16(const char *p)
{
    return quint16(quint8(p[0]) | (quint16(quint8(p[1])) << 8));
}
inline quint32 getU32(const char *p) { return quint32(getU16(p)) | (quint32(getU16(p + 2)) << 16); }
inline void setU16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void setU32(QByteArray &b, qsizetype at, quint32 v)
{
    setU16(b, at, quint16(v & 0xFFFF));
    setU16(b, at + 2, quint16(v >> 16));
}

// One complete record: header and body (the body must fit one record).
inline void putRecord(QByteArray &out, quint16 type, const QByteArray &body)
{
    putU16(out, type);
    putU16(out, quint16(body.size()));
    out.append(body);
}

inline bool needsWideChars(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

// Characters of a string, 8-bit ("compressed") or UTF-16LE.
inline void putChars(QByteArray &b, QStringView s, bool wide)
{
    const qsizetype at = b.size();
    b.resize(at + s.size() * (wide ? 2 : 1));
    char *p = b.data() + at;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        *p++ = char(u & 0xFF);
        if (wide)
            *p++ = char(u >> 8);
    }
}

// XLUnicodeString: 16-bit count, flags, characters.
inline void putXLUnicodeString(QByteArray &b, const QString &s)
{
    const bool wide = needsWideChars(s);
    putU16(b, quint16(s.size()));
    putU8(b, wide ? 1 : 0);
    putChars(b, s, wide);
}

// ShortXLUnicodeString: 8-bit count, flags, characters (at most 255).
inline void putShortXLUnicodeString(QByteArray &b, const QString &s)
{
    const QString t = s.left(255);
    const bool wide = needsWideChars(t);
    putU8(b, quint8(t.size()));
    putU8(b, wide ? 1 : 0);
    putChars(b, t, wide);
}

// Writes strings of a shared string table as records of at most 8224 data bytes: the
// first of type `firstType` beginning with `prefix`, the rest CONTINUE records. A
// string split between records repeats its flags byte at the start of the next one.
// A string that would otherwise run over more than two records is started in a fresh
// record when it fits one whole (some readers take a string split over two records only).
// `onStringStart(i, streamOffsetInOut, offsetInRecord)` is told where each string begins.
inline void appendSstStrings(QByteArray &out, const QStringList &strings, quint16 firstType,
                             const QByteArray &prefix,
                             const std::function<void(qsizetype, qsizetype, qsizetype)> &onStringStart = {})
{
    qsizetype recStart = out.size();
    auto begin = [&](quint16 type) {
        recStart = out.size();
        putU16(out, type);
        putU16(out, 0);
    };
    auto end = [&] { setU16(out, recStart + 2, quint16(out.size() - recStart - 4)); };
    auto room = [&] { return qsizetype(kMaxRecordData) - (out.size() - recStart - 4); };
    begin(firstType);
    out.append(prefix);
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString &s = strings.at(i);
        const bool wide = needsWideChars(s);
        const int cs = wide ? 2 : 1;
        const qsizetype need = 3 + s.size() * cs;
        const bool overTwo = need > room() && need - room() > kMaxRecordData - 1;
        if (room() < 3 + (s.isEmpty() ? 0 : cs) || (overTwo && need <= kMaxRecordData)) {
            end();
            begin(rtContinue);
        }
        if (onStringStart)
            onStringStart(i, out.size(), out.size() - recStart);
        putU16(out, quint16(s.size()));
        putU8(out, wide ? 1 : 0);
        qsizetype done = 0;
        while (done < s.size()) {
            const qsizetype fit = std::min<qsizetype>(s.size() - done, room() / cs);
            if (fit <= 0) {
                end();
                begin(rtContinue);
                putU8(out, wide ? 1 : 0);
                continue;
            }
            putChars(out, QStringView(s).mid(done, fit), wide);
            done += fit;
        }
    }
    end();
}

// One record of a stream being read.
struct Record {
    quint16 type = 0;
    qsizetype offset = 0; // stream position of the header
    QByteArray data;      // the body
    qsizetype size() const { return 4 + data.size(); }
};

// Reads the record at pos and moves pos past it; false when it is truncated.
inline bool readRecord(const QByteArray &stream, qsizetype &pos, Record &r)
{
    r.offset = pos;
    r.type = getU16(stream.constData() + pos);
    const quint16 len = getU16(stream.constData() + pos + 2);
    if (pos + 4 + len > stream.size())
        return false;
    r.data = stream.mid(pos + 4, len);
    pos += 4 + len;
    return true;
}

// Splits a stream into records; false when the stream is truncated.
inline bool splitRecords(const QByteArray &stream, qsizetype from, QList<Record> &out,
                         bool stopAtEof, qsizetype *end = nullptr)
{
    qsizetype pos = from;
    while (pos + 4 <= stream.size()) {
        Record r;
        if (!readRecord(stream, pos, r))
            return false;
        out.append(r);
        if (stopAtEof && r.type == rtEOF) {
            if (end)
                *end = pos;
            return true;
        }
    }
    if (end)
        *end = pos;
    return !stopAtEof;
}

} // namespace tabulon::spreadsheet::biff
