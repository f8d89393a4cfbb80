/*
 * Reads a statement's rows once, front to back, through one of three QueryStream subclasses that
 * open picks by engine: SQLite steps its own prepared statement, PostgreSQL describes the
 * statement for its columns and then streams it through COPY in text format, and any other engine
 * goes through a forward-only QSqlQuery. Each subclass fills m_names and m_types in its
 * constructor and turns each row into Cells in nextCells. It keeps the bytes a text Cell points to
 * alive until the next call. QueryStream::next turns those Cells into QVariants using the column
 * types, and every engine error becomes a DbError carrying the statement.
 */
#include "QueryStream.h"

#include "DbError.h"
#include "EngineHandle.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace {

// ---------------------------------------------------------------- SQLite

class SqliteStream : public QueryStream {
public:
    // sqlite3_prepare_v2 compiles only the first statement of the text. Names and declared types
    // are read from the prepared statement before any row is stepped.
    SqliteStream(sqlite3* db, const QString& statement) : m_db(db), m_statement(statement)
    {
        const QByteArray sql = statement.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK || !m_stmt)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), statement);
        const int n = sqlite3_column_count(m_stmt);
        for (int c = 0; c < n; ++c) {
            m_names << QString::fromUtf8(sqlite3_column_name(m_stmt, c));
            m_types << declaredType(sqlite3_column_decltype(m_stmt, c));
        }
    }
    ~SqliteStream() override { sqlite3_finalize(m_stmt); }

    // Each call steps once: SQLITE_DONE ends the stream, and any code other than SQLITE_ROW throws
    // with the connection's message. The storage class is read per cell, so one column may give an
    // Integer in one row and Text in another. Text and blob views point into SQLite's memory,
    // which stays valid until the next step. The text pointer is fetched before its byte count.
    bool nextCells(QList<Cell>& row) override
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), m_statement);
        const int n = int(m_names.size());
        row.resize(n);
        for (int c = 0; c < n; ++c) {
            Cell& cell = row[c];
            switch (sqlite3_column_type(m_stmt, c)) {
            case SQLITE_NULL: cell.type = Cell::Null; break;
            case SQLITE_INTEGER:
                cell.type = Cell::Integer;
                cell.integer = sqlite3_column_int64(m_stmt, c);
                break;
            case SQLITE_FLOAT:
                cell.type = Cell::Real;
                cell.real = sqlite3_column_double(m_stmt, c);
                break;
            case SQLITE_BLOB:
                cell.type = Cell::Text;
                cell.text = QByteArrayView(static_cast<const char*>(sqlite3_column_blob(m_stmt, c)),
                                           sqlite3_column_bytes(m_stmt, c));
                break;
            default:
                cell.type = Cell::Text;
                cell.text = QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c)),
                                           sqlite3_column_bytes(m_stmt, c));
            }
        }
        return true;
    }

private:
    // The type the driver reports for a declared column type.
    static QMetaType declaredType(const char* declared)
    {
        // A column without a declared type, such as an expression, gives a null pointer and ends
        // as QString. The match is on the whole lowered name except for numeric: "NUMERIC(10,2)"
        // gives Double, while "BIGINT" or "VARCHAR(20)" give QString.
        const QByteArray t = QByteArray(declared ? declared : "").toLower();
        if (t == "integer" || t == "int")
            return QMetaType(QMetaType::Int);
        if (t == "double" || t == "float" || t == "real" || t.startsWith("numeric"))
            return QMetaType(QMetaType::Double);
        if (t == "blob")
            return QMetaType(QMetaType::QByteArray);
        if (t == "boolean" || t == "bool")
            return QMetaType(QMetaType::Bool);
        return QMetaType(QMetaType::QString);
    }

    sqlite3* m_db;
    QString m_statement;
    sqlite3_stmt* m_stmt = nullptr;
};

// ---------------------------------------------------------------- PostgreSQL

class PostgresStream : public QueryStream {
public:
    // Trailing semicolons are chopped because the text is later wrapped in "COPY (...)". The
    // unnamed statement is prepared and described so the columns are known without running it.
    // m_copying is set only once the server answered COPY with PGRES_COPY_OUT.
    PostgresStream(PGconn* conn, const QString& statement) : m_conn(conn), m_statement(statement)
    {
        QByteArray sql = statement.toUtf8().trimmed();
        while (sql.endsWith(';'))
            sql.chop(1);
        // The columns without running the statement: describe it.
        PQclear(expect(PQprepare(conn, "", sql.constData(), 0, nullptr), PGRES_COMMAND_OK));
        PGresult* described = expect(PQdescribePrepared(conn, ""), PGRES_COMMAND_OK);
        for (int c = 0; c < PQnfields(described); ++c) {
            m_names << QString::fromUtf8(PQfname(described, c));
            m_oids << PQftype(described, c);
            m_types << typeOf(m_oids.last());
        }
        PQclear(described);
        // Then its rows through COPY, which the server sends without a round trip per row.
        PQclear(expect(PQexec(conn, ("COPY (" + sql + ") TO STDOUT").constData()), PGRES_COPY_OUT));
        m_copying = true;
    }
    // m_copying still set means the caller stopped before the end. The remaining lines and results
    // are read and dropped because the connection cannot take another command while the COPY is in
    // progress.
    ~PostgresStream() override
    {
        if (m_buffer)
            PQfreemem(m_buffer);
        if (m_copying) {
            // Left early: read the rest away so that the connection is free again.
            char* line = nullptr;
            while (PQgetCopyData(m_conn, &line, 0) > 0)
                PQfreemem(line);
            while (PGresult* r = PQgetResult(m_conn))
                PQclear(r);
        }
    }

    // The previous row's buffer is freed first, so a Cell's text view lasts only until the next
    // call. With async 0, PQgetCopyData blocks until a whole line arrives. It returns the line's
    // length, -1 at the end of the copy and -2 on failure.
    bool nextCells(QList<Cell>& row) override
    {
        if (m_buffer) {
            PQfreemem(m_buffer);
            m_buffer = nullptr;
        }
        if (!m_copying)
            return false;
        const int length = PQgetCopyData(m_conn, &m_buffer, 0);
        if (length == -1) {   // the end: the command's own result tells whether it went well
            m_copying = false;
            PGresult* r = PQgetResult(m_conn);
            const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
            const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            PQclear(r);
            // Results are drained until null so that the connection is ready for its next command.
            while (PGresult* rest = PQgetResult(m_conn))
                PQclear(rest);
            if (!ok)
                throw DbError(error, m_statement);
            return false;
        }
        if (length < 0) {
            m_copying = false;
            throw DbError(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(), m_statement);
        }
        parse(m_buffer, length, row);
        return true;
    }

private:
    // Takes ownership of r. It returns r when the status is the wanted one, and the caller then
    // clears it; otherwise it clears r and throws. A null result takes its error text from the
    // connection.
    PGresult* expect(PGresult* r, ExecStatusType wanted)
    {
        if (r && PQresultStatus(r) == wanted)
            return r;
        const QString error = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).trimmed();
        PQclear(r);
        throw DbError(error, m_statement);
    }

    // Gives the type that columnTypes reports; any oid not listed reports QString. cell() switches
    // on the same oids to choose how a field is parsed.
    static QMetaType typeOf(Oid oid)
    {
        switch (oid) {
        case 16: return QMetaType(QMetaType::Bool);
        case 20: return QMetaType(QMetaType::LongLong);
        case 21:
        case 23: return QMetaType(QMetaType::Int);
        case 700:
        case 701:
        case 1700: return QMetaType(QMetaType::Double);
        case 1082: return QMetaType(QMetaType::QDate);
        case 1083: return QMetaType(QMetaType::QTime);
        case 1114:
        case 1184: return QMetaType(QMetaType::QDateTime);
        default: return QMetaType(QMetaType::QString);
        }
    }

    // One line of COPY's text format: tab-separated fields, \N for NULL,
    // backslash escapes inside texts.
    void parse(const char* data, int length, QList<Cell>& row)
    {
        const int n = int(m_names.size());
        row.resize(n);
        if (m_unescaped.size() < n)
            m_unescaped.resize(n);
        if (length > 0 && data[length - 1] == '\n')
            --length;
        int i = 0;
        for (int c = 0; c < n; ++c) {
            const int start = i;
            bool escaped = false;
            while (i < length && data[i] != '\t') {
                if (data[i] == '\\') {
                    escaped = true;
                    ++i;
                }
                ++i;
            }
            cell(c, data + start, qMin(i, length) - start, escaped, row[c]);
            ++i;   // past the tab
        }
    }

    // Only a field of exactly backslash-N is Null. For the oid that typeOf reports as Bool, a
    // first byte 't' gives 1 and anything else gives 0. Number oids go through std::from_chars,
    // and a failed parse (e.g. out of qint64 range) falls through to Text. Unescaped text is
    // viewed in place in m_buffer.
    void cell(int c, const char* p, int size, bool escaped, Cell& out)
    {
        if (size == 2 && p[0] == '\\' && p[1] == 'N') {
            out.type = Cell::Null;
            return;
        }
        switch (m_oids.at(c)) {
        case 16:
            out.type = Cell::Integer;
            out.integer = size > 0 && p[0] == 't' ? 1 : 0;
            return;
        case 20:
        case 21:
        case 23:
            if (std::from_chars(p, p + size, out.integer).ec == std::errc()) {
                out.type = Cell::Integer;
                return;
            }
            break;
        case 700:
        case 701:
        case 1700:
            if (std::from_chars(p, p + size, out.real).ec == std::errc()) {
                out.type = Cell::Real;
                return;
            }
            break;
        default: break;
        }
        out.type = Cell::Text;
        if (!escaped) {
            out.text = QByteArrayView(p, size);
            return;
        }
        // Escaped text is decoded into this column's own buffer, which is reused row to row. A
        // backslash as the last byte is kept as it is. For example, \101 reads up to three octal
        // digits, 1*64+0*8+1 = 65, and \x41 reads up to two hex digits, 4*16+1 = 65. Any other
        // escaped character stands for itself.
        QByteArray& text = m_unescaped[c];
        text.resize(0);
        for (int i = 0; i < size; ++i) {
            if (p[i] != '\\' || i + 1 >= size) {
                text.append(p[i]);
                continue;
            }
            const char e = p[++i];
            switch (e) {
            case 'b': text.append('\b'); break;
            case 'f': text.append('\f'); break;
            case 'n': text.append('\n'); break;
            case 'r': text.append('\r'); break;
            case 't': text.append('\t'); break;
            case 'v': text.append('\v'); break;
            case 'x': {
                int v = 0, k = 0;
                while (k < 2 && i + 1 < size && std::isxdigit(static_cast<unsigned char>(p[i + 1]))) {
                    const char h = p[++i];
                    v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++k;
                }
                text.append(char(v));
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && i + 1 < size && p[i + 1] >= '0' && p[i + 1] <= '7'; ++k)
                        v = v * 8 + (p[++i] - '0');
                    text.append(char(v));
                } else {
                    text.append(e);
                }
            }
        }
        out.text = text;
    }

    PGconn* m_conn;
    QString m_statement;
    QList<Oid> m_oids;
    QList<QByteArray> m_unescaped;   // per column, texts with escapes decoded
    char* m_buffer = nullptr;
    bool m_copying = false;
};

// ---------------------------------------------------------------- any engine

class CursorStream : public QueryStream {
public:
    // Forward-only mode is set before exec, the only time QSqlQuery takes it.
    CursorStream(const QSqlDatabase& db, const QString& statement) : m_query(db), m_statement(statement)
    {
        m_query.setForwardOnly(true);
        if (!m_query.exec(statement))
            throw DbError(DbError::engineText(m_query.lastError()), statement);
        const QSqlRecord record = m_query.record();
        for (int c = 0; c < record.count(); ++c) {
            m_names << record.fieldName(c);
            m_types << record.field(c).metaType();
        }
    }

    // A false next() is either the end or a failure, and lastError tells the two apart. Bool and
    // the listed whole-number types become Integer, and Double and Float become Real. Any other
    // type, ULongLong included, becomes its toString text, stored as UTF-8 in m_texts so the view
    // outlives this call.
    bool nextCells(QList<Cell>& row) override
    {
        if (!m_query.next()) {
            if (m_query.lastError().isValid())
                throw DbError(DbError::engineText(m_query.lastError()), m_statement);
            return false;
        }
        const int n = int(m_names.size());
        row.resize(n);
        if (m_texts.size() < n)
            m_texts.resize(n);
        for (int c = 0; c < n; ++c) {
            const QVariant v = m_query.value(c);
            Cell& cell = row[c];
            if (v.isNull() || !v.isValid()) {
                cell.type = Cell::Null;
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
                cell.type = Cell::Integer;
                cell.integer = v.toLongLong();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                cell.type = Cell::Real;
                cell.real = v.toDouble();
                break;
            default:
                cell.type = Cell::Text;
                m_texts[c] = v.toString().toUtf8();
                cell.text = m_texts[c];
            }
        }
        return true;
    }

private:
    QSqlQuery m_query;
    QString m_statement;
    QList<QByteArray> m_texts;
};

} // namespace

// m_cells is reused across rows. A Null becomes a null QVariant of the column's type. An Integer
// becomes bool when the column type is Bool and qlonglong otherwise. m_types.value gives an
// invalid QMetaType past the end of the list.
bool QueryStream::next(QVariantList& row)
{
    if (!nextCells(m_cells))
        return false;
    row.resize(m_cells.size());
    for (qsizetype c = 0; c < m_cells.size(); ++c) {
        const Cell& cell = m_cells.at(c);
        const QMetaType type = m_types.value(c);
        switch (cell.type) {
        case Cell::Null: row[c] = QVariant(type); break;
        case Cell::Integer:
            row[c] = type.id() == QMetaType::Bool ? QVariant(cell.integer != 0) : QVariant(qlonglong(cell.integer));
            break;
        case Cell::Real: row[c] = cell.real; break;
        case Cell::Text: row[c] = QString::fromUtf8(cell.text); break;
        }
    }
    return true;
}

// database(connection, false) does not open the connection, so only an already open one is used. A
// native SQLite handle is tried first, then a PostgreSQL one, and the Qt cursor covers everything
// else.
std::unique_ptr<QueryStream> QueryStream::open(const QString& connection, const QString& statement)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库连接没有打开"), statement);
    if (sqlite3* sqlite = EngineHandle::sqlite(db))
        return std::make_unique<SqliteStream>(sqlite, statement);
    if (PGconn* pg = EngineHandle::postgres(db))
        return std::make_unique<PostgresStream>(pg, statement);
    return std::make_unique<CursorStream>(db, statement);
}
