/*
 * Runs a statement built from lines and named parameters on a named connection, then copies every
 * result row into memory so that a cursor (a position plus bof and eof flags) can move over them
 * freely. open() and execSql() both go through run(), which closes the previous result, binds the
 * parameters the text names, retries busy writes, and fills m_record and m_rows. Edits collect in
 * m_pending between edit() and post(), and post() writes them both to the table and to the cached
 * row through an update keyed by 编号. Failures surface as DbError carrying the statement text.
 */
#include "Query.h"

#include "ConnectionLoss.h"
#include "platform/TextUtil.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>

#include <iterator>

namespace {

// Parameters are stored under a leading colon, so "A" and ":A" set the same entry, which is the
// form bindParams looks up.
QString withColon(const QString& name)
{
    return name.startsWith(':') ? name : ':' + name;
}

// The placeholders of a statement, outside quoted literals and identifiers.
QStringList placeholders(const QString& text)
{
    // Scanning keeps one open quote character and skips everything until that character reappears,
    // so ":x" inside 'a:x' is ignored. For "where id=:A and d=:xgrq or e=:A" the result is ":A",
    // ":xgrq", each once, in order of first use.
    QStringList out;
    QChar quote;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c != ':' || i + 1 >= text.size())
            continue;
        // Skipping a colon that follows another colon keeps "x::int" from yielding ":int".
        if (i > 0 && text.at(i - 1) == ':')
            continue;   // a "::" cast
        int j = i + 1;
        // Only ASCII letters, digits and underscore continue a name, so a name stops at the first
        // non-ASCII character.
        while (j < text.size() && (text.at(j).isLetterOrNumber() || text.at(j) == '_') && text.at(j).unicode() < 128)
            ++j;
        // A name needs at least one character and must not start with a digit, so the colon in a
        // time such as '12:30' outside quotes yields nothing.
        if (j > i + 1 && !text.at(i + 1).isDigit()) {
            const QString name = text.mid(i, j - i);
            if (!out.contains(name))
                out << name;
        }
        // Resuming at j - 1, before the loop's ++i, keeps the scan from revisiting the characters
        // of the name just read.
        i = j - 1;
    }
    return out;
}

// Table and column names go into the statement text: only plain names do.
void checkIdentifier(const QString& name, bool allowLeadingDigit)
{
    // Names are pasted straight into the statement text, so a name that fails the check throws
    // before any statement is built. post() allows a leading digit for the table but not for
    // columns.
    if (!TextUtil::isPlainIdentifier(name, allowLeadingDigit))
        throw DbError(QStringLiteral("“%1”不能用作表名或字段名").arg(name));
}

QVariant bindable(const QVariant& v)
{
    // Date-times travel as text in the canonical form, so no engine shifts them by a time zone.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v;
}

} // namespace

void Query::bindParams(QSqlQuery& q, const QString& text, const QMap<QString, QVariant>& params)
{
    // Only the placeholders the text actually names are bound: extra entries in params are
    // ignored, and a named placeholder without a value throws.
    for (const QString& name : placeholders(text)) {
        const auto it = params.constFind(name);
        if (it == params.cend())
            throw DbError(QStringLiteral("参数 %1 没有赋值").arg(name), text);
        q.bindValue(name, bindable(it.value()));
    }
}

Query::Query(const QString& connectionName) : m_connectionName(connectionName) {}

QSqlDatabase Query::database() const
{
    // Passing false does not open the connection; it must already be registered under
    // m_connectionName.
    return QSqlDatabase::database(m_connectionName, false);
}

void Query::close()
{
    // The statement and the parameters survive close(), so the same query can be run again with
    // new values; any unposted edit is dropped.
    m_open = false;
    m_record = QSqlRecord();
    m_rows.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_editing = false;
    m_pending.clear();
}

void Query::clearSql()
{
    m_lines.clear();
}

void Query::setSql(const QStringList& lines)
{
    m_lines = lines;
}

void Query::addSql(const QString& line)
{
    m_lines << line;
}

QString Query::sqlText() const
{
    return joinLines(m_lines);
}

void Query::setParam(const QString& name, const QVariant& value)
{
    // A later value for the same name replaces the earlier one, and values persist across runs
    // until clearParams().
    m_params.insert(withColon(name), value);
}

void Query::run(bool wantRows)
{
    // Closing first means a run that throws leaves no rows from the previous result behind.
    close();
    const QString text = sqlText();
    // Statements without parameters run directly: some engines cannot prepare
    // schema statements (PostgreSQL prepares only queries and row changes).
    // A connection the server closed is opened again (db/ConnectionLoss.h). A
    // write that still meets a database another program is writing to, after
    // the connection's own wait, is tried again a few times.
    static constexpr int kBusyPauses[] = {100, 250, 500};
    std::unique_ptr<QSqlQuery> run;
    // Only writes (wantRows false) that fail as busy are retried, pausing 100, 250 and then 500
    // ms. A fourth busy failure, or any other error on any attempt, propagates to the caller.
    for (int attempt = 0; !run; ++attempt) {
        try {
            // The text is prepared only when it names at least one placeholder; the callback then
            // binds the values.
            run = ConnectionLoss::execute(database(), text, !placeholders(text).isEmpty(),
                                          [&](QSqlQuery& q) { bindParams(q, text, m_params); });
        } catch (const DbError& e) {
            if (wantRows || attempt >= int(std::size(kBusyPauses)) || !e.busy())
                throw;
            QThread::msleep(kBusyPauses[attempt]);
        }
    }
    QSqlQuery& q = *run;
    m_rowsAffected = q.numRowsAffected();
    // A statement without rows leaves m_rows empty; open() still marks the query open.
    if (!q.isSelect()) {
        if (wantRows)
            m_open = true;   // an open on a statement without rows gives an empty result
        return;
    }
    m_record = q.record();
    const int n = m_record.count();
    // Every row is copied out, so the cursor can move backwards and the QSqlQuery can be released
    // when run goes out of scope.
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        m_rows.push_back(std::move(row));
    }
    // A failure during fetching shows up in lastError only after next() returns false; checking it
    // keeps a partial result from passing as complete.
    if (q.lastError().isValid())
        throw DbError(DbError::engineText(q.lastError()), text);
    m_open = true;
    first();
}

void Query::open()
{
    run(true);
}

int Query::execSql()
{
    run(false);
    return m_rowsAffected;
}

void Query::first()
{
    // bof stays true even when a row is current, so it means "at or before the first row"; eof is
    // true only when there are no rows.
    m_pos = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void Query::last()
{
    m_pos = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.empty();
}

void Query::next()
{
    // Moving past the last row keeps m_pos on it and only sets eof. With 2 rows, first() gives 0,
    // next() gives 1, and a further next() sets eof while staying at 1, so a "read, then next()
    // until eof" loop reads each row once.
    if (m_pos + 1 < int(m_rows.size())) {
        ++m_pos;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void Query::prior()
{
    if (m_pos > 0) {
        --m_pos;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void Query::moveTo(int row)
{
    // An out-of-range row is ignored and the current position is kept.
    if (row < 0 || row >= int(m_rows.size()))
        return;
    m_pos = row;
    m_bof = m_eof = false;
}

QStringList Query::columnNames() const
{
    QStringList out;
    for (int i = 0; i < m_record.count(); ++i)
        out << m_record.fieldName(i);
    return out;
}

int Query::columnIndex(const QString& name) const
{
    return m_record.indexOf(name);   // field names match without regard to case
}

void Query::checkRow(const char* what) const
{
    // An empty or closed result has m_pos at -1, so every read or edit throws there.
    if (m_pos < 0 || m_pos >= int(m_rows.size()))
        throw DbError(QStringLiteral("没有当前记录（%1）").arg(QLatin1String(what)), sqlText());
}

QVariant Query::value(int column) const
{
    checkRow("read");
    if (column < 0 || column >= m_record.count())
        throw DbError(QStringLiteral("没有第 %1 列").arg(column), sqlText());
    return m_rows[m_pos][column];
}

QVariant Query::value(const QString& column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DbError(QStringLiteral("找不到字段 %1").arg(column), sqlText());
    return value(i);
}

QString Query::text(const QString& column) const
{
    return value(column).toString();
}

QString Query::text(int column) const
{
    return value(column).toString();
}

void Query::edit()
{
    checkRow("edit");
    m_editing = true;
    m_pending.clear();
}

void Query::setValue(const QString& column, const QVariant& value)
{
    // Setting a value starts editing by itself, which requires a current row.
    if (!m_editing)
        edit();
    m_pending.insert(column, value);
}

void Query::cancel()
{
    m_editing = false;
    m_pending.clear();
}

void Query::post()
{
    if (!m_editing)
        return;
    if (m_pending.isEmpty()) {
        cancel();
        return;
    }
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("没有可以保存的表格"), sqlText());
    checkIdentifier(m_updateTable, true);
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        checkIdentifier(it.key(), false);
    // The row key comes from the current row's 编号 column, so the result must include that column,
    // or value() throws.
    const QVariant key = value(QStringLiteral("编号"));
    QStringList sets;
    QMap<QString, QVariant> params;
    int i = 0;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it, ++i) {
        // Each pending value gets its own placeholder in QMap key order: pending columns b and a
        // give "a=:B0,b=:B1".
        const QString p = QStringLiteral(":B%1").arg(i);
        sets << it.key() + '=' + p;
        params.insert(p, it.value());
    }
    params.insert(QStringLiteral(":A"), key);
    const QString stmt = QStringLiteral("update  ") + m_updateTable + QStringLiteral("  set  ") + sets.join(',')
                         + QStringLiteral("  where  编号=:A");
    // The update runs through a separate Query on the same connection, so this query's rows and
    // cursor are left as they are.
    exec(m_connectionName, {stmt}, params);
    // Only after the update succeeds is the cached row patched, so value() shows the new values
    // without a reopen; columns missing from the result are changed only in the table.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const int c = columnIndex(it.key());
        if (c >= 0)
            m_rows[m_pos][c] = it.value();
    }
    cancel();
}

void Query::deleteCurrent()
{
    if (m_updateTable.isEmpty())
        throw DbError(QStringLiteral("没有可以删除的表格"), sqlText());
    checkIdentifier(m_updateTable, true);
    const QVariant key = value(QStringLiteral("编号"));
    exec(m_connectionName, {QStringLiteral("delete  from  ") + m_updateTable + QStringLiteral("  where  编号=:A")},
         {{QStringLiteral(":A"), key}});
    // The cursor keeps its index, which now holds the following row, or falls back to the new last
    // row. For example, 3 rows at position 2 leave position 1, and the last row removed leaves -1
    // with eof set.
    m_rows.erase(m_rows.begin() + m_pos);
    if (m_pos >= int(m_rows.size()))
        m_pos = int(m_rows.size()) - 1;
    m_eof = m_rows.empty();
}

int Query::exec(const QString& connectionName, const QStringList& lines, const QMap<QString, QVariant>& params)
{
    // Each call uses a fresh Query, so busy retries apply and the caller's queries are left alone.
    Query q(connectionName);
    q.setSql(lines);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    return q.execSql();
}
