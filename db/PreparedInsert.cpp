#include "PreparedInsert.h"

#include "DbError.h"
#include "EngineHandle.h"

#include <QDateTime>
#include <QSqlError>
#include <QUuid>

#include <sqlite3.h>

namespace {

// Whether the driver binds the value as NULL: a null variant, and a null text,
// byte array or identifier, and an invalid date, time or date-time.
bool isNullForDriver(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime: return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate: return !static_cast<const QDate*>(v.constData())->isValid();
    case QMetaType::QTime: return !static_cast<const QTime*>(v.constData())->isValid();
    case QMetaType::QUuid: return static_cast<const QUuid*>(v.constData())->isNull();
    default: return false;
    }
}

int bindText16(sqlite3_stmt* stmt, int index, const QString& text, void (*lifetime)(void*))
{
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)), lifetime);
}

// Writes the text as UTF-8 (at most three bytes a character) and returns its
// length, or -1 when the text holds a surrogate: SQLite's own conversion then
// decides, paired or lone. Without surrogates the bytes are the only UTF-8 of
// the text, the same SQLite's conversion writes.
qsizetype encodeUtf8(QStringView text, char* out)
{
    char* p = out;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return -1;
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p - out;
}

} // namespace

PreparedInsert::PreparedInsert(const QSqlDatabase& db) : m_db(db), m_sqlite(EngineHandle::sqlite(db))
{
    if (!m_sqlite)
        m_query.emplace(m_db);
}

PreparedInsert::~PreparedInsert()
{
    finish();
}

bool PreparedInsert::prepare(const QString& statement)
{
    m_errorText.clear();
    m_errorCode.clear();
    if (m_query) {
        if (m_query->prepare(statement))
            return true;
        m_errorText = DbError::engineText(m_query->lastError());
        m_errorCode = m_query->lastError().nativeErrorCode();
        return false;
    }
    finish();
    const QByteArray sql = statement.toUtf8();
    const int rc = sqlite3_prepare_v2(m_sqlite, sql.constData(), int(sql.size()), &m_stmt, nullptr);
    if (rc == SQLITE_OK && m_stmt)
        return true;
    sqliteFailed(rc == SQLITE_OK ? SQLITE_ERROR : rc);
    finish();
    return false;
}

// The values are bound as the driver binds them, type by type, so that SQLite
// gives each the same storage class: texts as UTF-16 (converted by SQLite),
// date-times in ISO form with milliseconds, times as hh:mm:ss.zzz, anything
// else the driver does not name as its text.
void PreparedInsert::bind(int pos, const QVariant& value)
{
    if (m_query) {
        m_query->bindValue(pos, value);
        return;
    }
    if (!m_stmt)
        return;
    const int i = pos + 1;
    int rc = SQLITE_OK;
    if (isNullForDriver(value)) {
        rc = sqlite3_bind_null(m_stmt, i);
    } else {
        switch (value.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray* bytes = static_cast<const QByteArray*>(value.constData());
            rc = sqlite3_bind_blob(m_stmt, i, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::Int:
        case QMetaType::Bool: rc = sqlite3_bind_int(m_stmt, i, value.toInt()); break;
        case QMetaType::Double: rc = sqlite3_bind_double(m_stmt, i, value.toDouble()); break;
        case QMetaType::UInt:
        case QMetaType::LongLong: rc = sqlite3_bind_int64(m_stmt, i, value.toLongLong()); break;
        case QMetaType::QDateTime:
            rc = bindText16(m_stmt, i, value.toDateTime().toString(Qt::ISODateWithMs), SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
            rc = bindText16(m_stmt, i, value.toTime().toString(QStringLiteral("hh:mm:ss.zzz")), SQLITE_TRANSIENT);
            break;
        case QMetaType::QString: rc = bindText(i, *static_cast<const QString*>(value.constData())); break;
        default: rc = bindText16(m_stmt, i, value.toString(), SQLITE_TRANSIENT); break;
        }
    }
    if (rc != SQLITE_OK && m_bindError == SQLITE_OK)
        m_bindError = rc;
}

// A text goes to SQLite as UTF-8 from a buffer of the placeholder's own, which
// spares SQLite converting it from UTF-16 (most of the cost of binding it).
int PreparedInsert::bindText(int index, const QString& text)
{
    if (m_utf8.size() < size_t(index))
        m_utf8.resize(size_t(index));
    Utf8Buffer& buffer = m_utf8[size_t(index - 1)];
    const qsizetype needed = std::max<qsizetype>(1, text.size() * 3);
    if (buffer.capacity < needed) {
        buffer.data = std::make_unique<char[]>(size_t(needed));
        buffer.capacity = needed;
    }
    const qsizetype length = encodeUtf8(text, buffer.data.get());
    if (length < 0)
        return bindText16(m_stmt, index, text, SQLITE_STATIC);
    return sqlite3_bind_text(m_stmt, index, buffer.data.get(), int(length), SQLITE_STATIC);
}

bool PreparedInsert::exec()
{
    m_errorText.clear();
    m_errorCode.clear();
    if (m_query) {
        if (m_query->exec())
            return true;
        m_errorText = DbError::engineText(m_query->lastError());
        m_errorCode = m_query->lastError().nativeErrorCode();
        return false;
    }
    if (!m_stmt) {
        m_errorText = QStringLiteral("语句没有准备好");
        return false;
    }
    if (m_bindError != SQLITE_OK) {
        const int rc = m_bindError;
        m_bindError = SQLITE_OK;
        sqliteFailed(rc);
        sqlite3_reset(m_stmt);
        return false;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        sqlite3_reset(m_stmt);
        return true;
    }
    sqliteFailed(rc);
    sqlite3_reset(m_stmt);
    return false;
}

void PreparedInsert::finish()
{
    if (m_query)
        m_query->finish();
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_bindError = SQLITE_OK;
}

void PreparedInsert::sqliteFailed(int rc)
{
    // The code as the driver reports it (extended codes are on for its connections).
    m_errorCode = QString::number(rc);
    m_errorText = QString::fromUtf8(sqlite3_errmsg(m_sqlite)).trimmed();
    if (m_errorText.isEmpty() || m_errorText == QLatin1String("not an error"))
        m_errorText = QString::fromUtf8(sqlite3_errstr(rc));
}
