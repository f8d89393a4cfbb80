#pragma once

// Byte-level pieces of the TDS 7.4 protocol that the test listener speaks:
// little-endian writing and reading, UCS-2 text, collations, and the tokens
// a server sends (column metadata, rows, DONE, errors, login answers).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace tds {

// Packet types.
enum PacketType : quint8 {
    SqlBatch = 0x01,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    PreLogin = 0x12,
};

// DONE status bits.
enum DoneStatus : quint16 { DoneFinal = 0x00, DoneMore = 0x01, DoneError = 0x02, DoneCount = 0x10, DoneAttn = 0x20 };

QByteArray ucs2(const QString& text);
QString fromUcs2(const QByteArray& bytes);

class Writer {
public:
    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v);
    void u32(quint32 v);
    void u64(quint64 v);
    void u32be(quint32 v);
    void bytes(const QByteArray& b) { data.append(b); }
    void bVarchar(const QString& text);    // one byte of characters, then UCS-2
    void usVarchar(const QString& text);   // two bytes of characters, then UCS-2
    QByteArray data;
};

class Reader {
public:
    explicit Reader(const QByteArray& data, int pos = 0) : m_data(data), m_pos(pos) {}
    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    QByteArray bytes(int n);
    QString ucs2Chars(int chars);
    int pos() const { return m_pos; }
    void seek(int pos) { m_pos = pos; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    bool ok() const { return m_ok; }

private:
    const QByteArray& m_data;
    int m_pos = 0;
    bool m_ok = true;
};

// A server collation: what the login answer announces and what VARCHAR data
// is encoded in.
struct Collation {
    QString name;
    quint32 lcid = 0x0804;
    quint8 flags = 0x0D;   // ignore case, width and kana
    quint8 sortId = 0;
    int codePage = 936;

    QByteArray bytes() const;                      // the five bytes on the wire
    QByteArray encode(const QString& text) const;  // text in this code page
    QString decode(const QByteArray& bytes) const;

    static Collation chinesePrc();           // Chinese_PRC_CI_AS, code page 936
    static Collation sqlLatin1();            // SQL_Latin1_General_CP1_CI_AS, code page 1252
    static Collation latin1CaseSensitive();  // Latin1_General_CS_AS, code page 1252
    static Collation fromBytes(const QByteArray& fiveBytes);
};

// Column types of canned results.
enum class ColumnType { NVarChar, VarChar, Int, DateTime, Float, Bit };

struct Column {
    QString name;
    ColumnType type = ColumnType::NVarChar;
    int length = 50;   // characters, for the text types
};

struct ServerError {
    int number = 50000;
    int severity = 16;
    int state = 1;
    QString message;
};

// Token writers.
void writeColMetadata(Writer& w, const QList<Column>& columns, const Collation& collation);
void writeRow(Writer& w, const QList<Column>& columns, const QVariantList& values, const Collation& collation);
void writeDone(Writer& w, quint8 token, quint16 status, quint16 command, quint64 rows);
void writeError(Writer& w, const ServerError& e, bool info = false);
void writeEnvChange(Writer& w, quint8 type, const QString& newValue, const QString& oldValue);
void writeCollationChange(Writer& w, const Collation& collation);
void writeLoginAck(Writer& w);
void writeReturnStatus(Writer& w, qint32 status);
void writeReturnValueInt(Writer& w, quint16 ordinal, const QString& name, qint32 value);

// A DATETIME value: days since 1900-01-01 and three-hundredths of a second.
QByteArray dateTimeBytes(const QDateTime& dt);
QDateTime dateTimeFromBytes(const QByteArray& eight);

} // namespace tds
