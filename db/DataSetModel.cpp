/*
 * Presents the rows of one SQL statement as a table model that reads them in pages on demand and
 * keeps only the most recently used pages in memory. setQuery parses the statement, and plan picks
 * a reading mode: the whole result at once, by position with limit/offset, or by keyset, which
 * continues from the order values of a neighbouring page's first or last row. setQuery then reads
 * the first page and settles the row count. Later pages are read through page() from value() and
 * data(), or by fetchMore while the count is still unknown. The count comes from a given count
 * statement, a DataSetCounter, or a count run in waitForCount. Rows reported through rowDeleted
 * stay counted as holes that reads skip.
 */
#include "DataSetModel.h"

#include "ConnectionLoss.h"
#include "DataSetCounter.h"
#include "Query.h"
#include "SqlDialect.h"
#include "platform/TextUtil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

// Maps a source connection name to whether models on it read through a clone connection of their
// own (true) or through the source itself. Names not in the map use the source. One map serves
// every model in the process.
QHash<QString, bool>& ownReaderPolicy()
{
    static QHash<QString, bool> policy;
    return policy;
}

// Numbers the clone names, so two models on one source never register the same connection name.
int nextReaderNumber()
{
    static int n = 0;
    return ++n;
}

// Alias of the derived table that wraps the statement; keys are then referenced as dsw.<column>.
const QString kWrap = QStringLiteral("dsw");

// An order value that can be handed back to the engine exactly as it was read.
bool exactValue(const QVariant& v)
{
    // Text, integers, dates and every other type count as exact; a boundary holding a float makes
    // readPage fall back to reading by position.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return false;   // a decimal text of a binary fraction need not read back as the same value
    default:
        return true;
    }
}

// A date-time is bound as text, with milliseconds only when they are nonzero: 10:15:30.250 ends in
// 30.250, while 10:15:30.000 ends in 30. Every other value is bound unchanged.
QVariant boundValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime t = v.toDateTime();
        return t.toString(t.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                          : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return v;
}

} // namespace

DataSetModel::DataSetModel(const QString& connectionName, QObject* parent)
    : QAbstractTableModel(parent), m_connectionName(connectionName)
{
}

DataSetModel::~DataSetModel()
{
    dropReader();
}

// readerDatabase consults the policy on every call, so a change applies from a model's next read.
void DataSetModel::setOwnReaderConnection(const QString& connectionName, bool ownReader)
{
    ownReaderPolicy().insert(connectionName, ownReader);
}

void DataSetModel::dropReader()
{
    if (m_readerName.isEmpty())
        return;
    {
        // The handle lives in its own block so that it is destroyed before removeDatabase;
        // otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_readerName);
    m_readerName.clear();
}

// With the policy off, returns the source connection as it is, without opening it. With the policy
// on, a clone named <source>#readerN is registered on first use and opened again whenever it is
// found closed. A failed open throws DbError carrying the current statement.
QSqlDatabase DataSetModel::readerDatabase() const
{
    if (!ownReaderPolicy().value(m_connectionName, false))
        return QSqlDatabase::database(m_connectionName, false);
    if (!m_readerName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
        if (db.isOpen())
            return db;
    }
    if (m_readerName.isEmpty()) {
        m_readerName = m_connectionName + QStringLiteral("#reader") + QString::number(nextReaderNumber());
        QSqlDatabase::cloneDatabase(m_connectionName, m_readerName);
    }
    QSqlDatabase db = QSqlDatabase::database(m_readerName, false);
    if (!db.open())
        throw DbError(DbError::engineText(db.lastError()), m_statement);
    return db;
}

// ---------------------------------------------------------------- statements

void DataSetModel::plan()
{
    // Every return below that comes before m_mode is set to Keyset leaves m_keys empty; the model
    // then reads by offset using m_order.
    m_keys.clear();
    m_order.clear();
    m_hiddenAliases.clear();
    // A limited statement is kept whole so that its own limit still applies when it is wrapped;
    // otherwise the order is appended by orderText.
    m_inner = m_shape.limited ? m_shape.statement : m_shape.body;
    m_mode = Mode::Position;
    // Anything but a select is read in one statement, and so is a select whose own limit is at
    // most WholeReadLimit; a negative limit counts as no limit.
    if (!m_shape.isSelect || (m_shape.limited && m_shape.limit >= 0 && m_shape.limit <= WholeReadLimit)) {
        m_mode = Mode::Whole;
        return;
    }
    m_order = m_shape.order;

    // The order as columns of the rows read: named result columns, or the
    // order's expressions selected once more under names of their own.
    QList<Key> keys;
    QList<QPair<QString, QString>> hidden;
    bool unique = false;
    for (const QueryShape::OrderItem& item : m_shape.order) {
        // An item given by column number, or with a collation, leaves the plan at Position.
        if (item.ordinal > 0 || item.collated)
            return;
        Key k;
        k.descending = item.descending;
        k.nulls = item.nulls;
        // An item naming a result column is used by that name, provided the name needs no quoting.
        // Any other expression is selected again as dsk_0, dsk_1 and so on, but this is not tried
        // for a compound or distinct statement.
        if (!item.name.isEmpty() && m_shape.outputs(item.name)) {
            if (!TextUtil::isPlainIdentifier(item.name, false))
                return;
            k.reference = item.name;
        } else if (!m_shape.compound && !m_shape.distinct) {
            const QString alias = QStringLiteral("dsk_%1").arg(hidden.size());
            hidden.append({item.expression, alias});
            k.reference = alias;
        } else {
            return;
        }
        keys.append(k);
        // Once the unique key itself is an order item, no two rows tie on the keys so far.
        if (!m_uniqueKey.isEmpty() && item.name.compare(m_uniqueKey, Qt::CaseInsensitive) == 0) {
            unique = true;   // later items never decide
            break;
        }
    }
    // With no unique key among the items, ties could make keyset reads skip or repeat rows. So the
    // key is appended only as a plain result column of a statement that is neither compound nor
    // grouped; otherwise the plan stays Position.
    if (!unique && !m_uniqueKey.isEmpty() && !m_shape.compound && !m_shape.grouped && m_shape.outputs(m_uniqueKey)
        && TextUtil::isPlainIdentifier(m_uniqueKey, false)) {
        // The key settles ties, in the direction of the last item so that an
        // index on the order column (which holds the row's key) serves both.
        Key k;
        k.reference = m_uniqueKey;
        k.descending = !keys.isEmpty() && keys.last().descending;
        keys.append(k);
        unique = true;
    }
    if (!unique)
        return;
    // Hidden expressions need a statement that selects them as extra columns; if withExtraColumns
    // gives no text, the plan stays Position.
    if (!hidden.isEmpty()) {
        const QString inner = m_shape.withExtraColumns(hidden);
        if (inner.isEmpty())
            return;
        m_inner = inner;
        for (const auto& h : hidden)
            m_hiddenAliases << h.second;
    }
    // For example, name becomes dsw.name; setQuery strips the prefix again to find each key's
    // column.
    for (Key& k : keys)
        k.reference = kWrap + '.' + k.reference;
    m_keys = keys;
    m_mode = Mode::Keyset;
}

// Without a dialect: 50 rows at offset 100 give " limit 50 offset 100", and offset 0 gives only "
// limit 50". The ordered flag matters only to a dialect.
QString DataSetModel::windowClause(int rows, int offset, bool ordered) const
{
    if (m_dialect)
        return m_dialect->windowClause(rows, offset, ordered);
    QString out = QStringLiteral(" limit %1").arg(rows);
    if (offset > 0)
        out += QStringLiteral(" offset %1").arg(offset);
    return out;
}

// When reversed, each item's direction and explicit NULL placement are flipped, so a read from the
// end sees the same order backwards: "a desc nulls first" becomes "a nulls last". Default NULL
// placement gets no clause. Keyset mode orders by the dsw. keys, including an appended unique key.
// Other modes order by the statement's own expressions. No items give empty text.
QString DataSetModel::orderText(bool reversed) const
{
    QStringList items;
    auto item = [&](const QString& expression, bool descending, QueryShape::Nulls nulls) {
        QString s = expression;
        if (descending != reversed)
            s += QStringLiteral(" desc");
        if (nulls != QueryShape::Nulls::Default)
            s += ((nulls == QueryShape::Nulls::First) != reversed) ? QStringLiteral(" nulls first")
                                                                   : QStringLiteral(" nulls last");
        items << s;
    };
    if (m_mode == Mode::Keyset) {
        for (const Key& k : m_keys)
            item(k.reference, k.descending, k.nulls);
    } else {
        for (const QueryShape::OrderItem& o : m_order)
            item(o.expression, o.descending, o.nulls);
    }
    return items.isEmpty() ? QString() : QStringLiteral(" order by ") + items.join(QStringLiteral(", "));
}

// Tells whether NULLs in this key come after the non-NULL values in the read direction. An
// explicit nulls first/last decides. Otherwise the engine's ascending placement is probed once
// (m_nullsFirst stays -1 until then), and a descending key puts NULLs at the other end. Example:
// an engine that sorts NULL first gives true for a descending key read forward, and false read
// backward.
bool DataSetModel::nullsAfter(const Key& key, bool forward) const
{
    bool after = false;
    if (key.nulls != QueryShape::Nulls::Default) {
        after = key.nulls == QueryShape::Nulls::Last;
    } else {
        if (m_nullsFirst < 0) {
            // Where the engine puts NULL in an ascending order.
            const Rows r = run(QStringLiteral("select k from (select 1 as k union all select null as k) as dsn order by k"),
                               {}, nullptr, false);
            m_nullsFirst = !r.isEmpty() && r.first().value(0).isNull() ? 1 : 0;
        }
        after = key.descending ? m_nullsFirst == 1 : m_nullsFirst == 0;
    }
    return forward ? after : !after;
}

// The condition for the rows that follow the boundary row in the order
// (forward) or precede it (backward), in one of two regions: 0, the rows
// whose first order value is as NULL or not NULL as the boundary's; 1, the
// rows of the other kind that come after those. Null text: no such rows.
// The first value is bounded on its own, so the engine can use its index.
QString DataSetModel::keysetWhere(const QList<QVariant>& boundary, bool forward, int region,
                                  QMap<QString, QVariant>* params) const
{
    // Names are :dsk_p0, :dsk_p1 and so on, taken from the map's size, so each use of a value
    // binds a new name, even for the same value.
    auto param = [&](const QVariant& v) {
        const QString name = QStringLiteral(":dsk_p%1").arg(params->size());
        params->insert(name, boundValue(v));
        return name;
    };
    // True when the read moves toward larger values: an ascending key read forward, or a
    // descending key read backward.
    auto ascending = [&](const Key& k) { return forward ? !k.descending : k.descending; };
    auto equal = [&](int i) {
        return boundary.at(i).isNull() ? m_keys[i].reference + QStringLiteral(" is null")
                                       : m_keys[i].reference + QStringLiteral(" = ") + param(boundary.at(i));
    };
    // After a NULL boundary value come only the non-NULL values when NULLs come first, and nothing
    // at all when they come last. After a non-NULL value come larger (or smaller) values, plus the
    // NULLs when they come after.
    auto strictlyAfter = [&](int i) -> QString {
        const Key& k = m_keys[i];
        const bool after = nullsAfter(k, forward);
        if (boundary.at(i).isNull())
            return after ? QStringLiteral("1=0") : k.reference + QStringLiteral(" is not null");
        const QString cmp = k.reference + (ascending(k) ? QStringLiteral(" > ") : QStringLiteral(" < ")) + param(boundary.at(i));
        return after ? '(' + cmp + QStringLiteral(" or ") + k.reference + QStringLiteral(" is null)") : cmp;
    };
    // Rows equal on the values before i and after on one of the values from i on.
    auto restAfter = [&](int from) {
        QStringList alternatives;
        for (int j = from; j < m_keys.size(); ++j) {
            QStringList terms;
            for (int e = from; e < j; ++e)
                terms << equal(e);
            terms << strictlyAfter(j);
            alternatives << '(' + terms.join(QStringLiteral(" and ")) + ')';
        }
        // Past the last key nothing is left, so the condition is 1=0.
        return alternatives.isEmpty() ? QStringLiteral("1=0") : alternatives.join(QStringLiteral(" or "));
    };

    const Key& first = m_keys.first();
    const QVariant& v = boundary.first();
    const bool nullsLater = nullsAfter(first, forward);
    // The first key's other kind of value (NULL or not NULL) forms one block. That block follows
    // the boundary's block only when the boundary's block comes first in the read direction.
    // Otherwise the other block is already behind, and the null text skips it.
    if (region == 1) {
        if (!v.isNull() && nullsLater)
            return first.reference + QStringLiteral(" is null");
        if (v.isNull() && !nullsLater)
            return first.reference + QStringLiteral(" is not null");
        return {};
    }
    // For a NULL first value, region 0 holds the rows that are also NULL there and come after on
    // the later keys. With a single key there is no later key, so region 0 is skipped.
    if (v.isNull())
        return m_keys.size() == 1 ? QString() : first.reference + QStringLiteral(" is null and (") + restAfter(1) + ')';
    const bool asc = ascending(first);
    // Comparisons with NULL are never true, so region 0 leaves out NULLs of the first key; region
    // 1 covers them. The bound together with "not strict" means equal. Example, keys (a, id)
    // ascending and boundary (5, 10): a >= 5 and (a > 5 or (id > 10)), with "or id is null" added
    // when NULLs come after.
    const QString bound = first.reference + (asc ? QStringLiteral(" >= ") : QStringLiteral(" <= ")) + param(v);
    const QString strict = first.reference + (asc ? QStringLiteral(" > ") : QStringLiteral(" < ")) + param(v);
    if (m_keys.size() == 1)
        return strict;
    return bound + QStringLiteral(" and (") + strict + QStringLiteral(" or ") + restAfter(1) + ')';
}

// Needs one value per key and no floats.
bool DataSetModel::usableBoundary(const QList<QVariant>& values) const
{
    if (values.size() != m_keys.size())
        return false;
    return std::all_of(values.cbegin(), values.cend(), exactValue);
}

// Uses the columns setQuery found for the keys, so it is meaningful only in Keyset mode after
// setQuery.
QList<QVariant> DataSetModel::keyValues(const QList<QVariant>& row) const
{
    QList<QVariant> out;
    for (const Key& k : m_keys)
        out << row.value(k.column);
    return out;
}

// Reads every row into memory and can hand back the result's record. Bound values are the model's
// parameters, with extra's names overriding them. An error in executing or fetching throws DbError
// with the statement. Even then, Tally's destructor adds the elapsed time to m_statementNs and
// stores the finish time in m_lastReadAtNs. Passing isPage false leaves m_pagesRead alone.
DataSetModel::Rows DataSetModel::run(const QString& statement, const QMap<QString, QVariant>& extra,
                                     QSqlRecord* record, bool isPage) const
{
    QElapsedTimer clock;
    clock.start();
    struct Tally {
        const QElapsedTimer& clock;
        qint64& total;
        qint64& doneAt;
        ~Tally()
        {
            total += clock.nsecsElapsed();
            doneAt = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                         .count();
        }
    } tally{clock, m_statementNs, m_lastReadAtNs};
    QMap<QString, QVariant> params = m_params;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        params.insert(it.key(), it.value());
    // Through the connection layer: a reading connection the server closed is opened again.
    const std::unique_ptr<QSqlQuery> query = ConnectionLoss::execute(
        readerDatabase(), statement, true, [&](QSqlQuery& q) { Query::bindParams(q, statement, params); });
    QSqlQuery& q = *query;
    // The record is taken before fetching, so a result with no rows still gives its columns.
    const int n = q.record().count();
    if (record)
        *record = q.record();
    Rows rows;
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(n);
        for (int c = 0; c < n; ++c)
            row << q.value(c);
        rows.append(std::move(row));
    }
    // Checked after the loop, because next() returning false can also mean a failed fetch.
    if (q.lastError().isValid())
        throw DbError(DbError::engineText(q.lastError()), statement);
    q.finish();
    if (isPage)
        ++m_pagesRead;
    return rows;
}

// Up to `count` rows after (forward) or before the boundary row, nearest first.
DataSetModel::Rows DataSetModel::readAfter(const QList<QVariant>& boundary, int count, bool forward) const
{
    Rows rows;
    // Region 1 is read only when region 0 came up short, and each read asks only for the missing
    // rows, nearest first, so the results join in order. Example: count 100 and 40 rows from
    // region 0 make a window of 60 for region 1.
    for (int region = 0; region < 2 && rows.size() < count; ++region) {
        QMap<QString, QVariant> params;
        const QString where = keysetWhere(boundary, forward, region, &params);
        if (where.isNull())
            continue;
        rows += run(QStringLiteral("select * from (") + m_inner + QStringLiteral(") as ") + kWrap + QStringLiteral(" where ")
                        + where + orderText(!forward) + windowClause(count - int(rows.size()), 0, true),
                    params);
    }
    return rows;
}

// ---------------------------------------------------------------- pages

int DataSetModel::holesBetween(int first, int last) const
{
    // m_holes is sorted and holds no duplicates (rowDeleted keeps it so); two binary searches
    // count the holes in [first, last].
    if (last < first)
        return 0;
    const auto lo = std::lower_bound(m_holes.cbegin(), m_holes.cend(), first);
    const auto hi = std::upper_bound(m_holes.cbegin(), m_holes.cend(), last);
    return int(hi - lo);
}

// True when every row strictly between first and last is deleted. Example: an anchor at row 197
// and a page starting at 200 qualify only if 198 and 199 are holes, since 200-197-1 = 2.
bool DataSetModel::onlyHolesBetween(int first, int last) const
{
    return last - first - 1 == holesBetween(first + 1, last - 1);
}

// Places the rows on the live positions of first..last, skipping holes. Forward reads fill the
// leading positions; backward reads (alignEnd) fill the trailing ones. In Keyset mode the first
// and last filled rows' positions and order values become the page's anchor. The page then becomes
// the most recent, and the least recently used pages beyond m_maxPages are dropped, but their
// anchors stay.
void DataSetModel::store(int pageIndex, int first, int last, const Rows& rows, bool alignEnd) const
{
    Page p;
    p.first = first;
    p.rows = last - first + 1;
    p.cells.resize(qsizetype(p.rows) * m_columns);
    QList<int> positions;   // rows of the page that are still in the table
    for (int r = first; r <= last; ++r)
        if (!std::binary_search(m_holes.cbegin(), m_holes.cend(), r))
            positions << r;
    const int n = int(qMin(rows.size(), positions.size()));
    Anchor a;
    for (int i = 0; i < n; ++i) {
        // Example: with five live positions, three rows and alignEnd, n is 3 and the rows fill
        // positions 2, 3 and 4.
        const int at = alignEnd ? positions.at(positions.size() - n + i) : positions.at(i);
        const QList<QVariant>& row = rows.at(i);
        for (int c = 0; c < m_columns && c < row.size(); ++c)
            p.cells[qsizetype(at - first) * m_columns + c] = row.at(c);
        if (m_mode == Mode::Keyset) {
            if (i == 0) {
                a.firstRow = at;
                a.first = keyValues(row);
            }
            if (i == n - 1) {
                a.lastRow = at;
                a.last = keyValues(row);
            }
        }
    }
    // A short forward read means the result ended there. The page is cut after its last filled
    // row, so value() gives nothing past it and fetchMore sees fewer than PageSize rows.
    if (!alignEnd && n < positions.size())
        p.rows = n == 0 ? 0 : positions.at(n - 1) - first + 1;   // the rows end here
    if (n > 0 && m_mode == Mode::Keyset)
        m_anchors.insert(pageIndex, a);
    m_pages.insert(pageIndex, std::move(p));
    m_recent.removeAll(pageIndex);
    m_recent.append(pageIndex);
    while (m_recent.size() > m_maxPages)
        m_pages.remove(m_recent.takeFirst());
}

void DataSetModel::readPage(int pageIndex) const
{
    const int first = pageIndex * PageSize;
    int last = first + PageSize - 1;
    // While the count is unknown the page is taken as full; fetchMore learns of the end from a
    // short result.
    if (m_countKnown)
        last = qMin(last, m_rowCount - 1);
    if (last < first)
        return;
    // Number of rows of this page still present in the engine's result.
    const int real = last - first + 1 - holesBetween(first, last);
    if (real == 0) {
        store(pageIndex, first, last, {}, false);
        return;
    }
    // A neighbour serves only if nothing but holes lies between its anchor row and this page, and
    // if its values bind exactly. The previous page is tried first, read forward. Then the next
    // page is tried, read backward and aligned to this page's end.
    if (m_mode == Mode::Keyset) {
        // From a neighbour read before, by its order values.
        const auto before = m_anchors.constFind(pageIndex - 1);
        if (before != m_anchors.cend() && onlyHolesBetween(before->lastRow, first) && usableBoundary(before->last)) {
            store(pageIndex, first, last, readAfter(before->last, real, true), false);
            return;
        }
        const auto after = m_anchors.constFind(pageIndex + 1);
        if (after != m_anchors.cend() && onlyHolesBetween(last, after->firstRow) && usableBoundary(after->first)) {
            Rows rows = readAfter(after->first, real, false);
            std::reverse(rows.begin(), rows.end());
            store(pageIndex, first, last, rows, true);
            return;
        }
    }
    // By position, from whichever end is nearer.
    const bool reversible = m_mode == Mode::Keyset || (!m_order.isEmpty() && !m_shape.limited);
    const int fromEnd = m_countKnown ? m_rowCount - 1 - last : INT_MAX;
    // Example: with a count of 1000 and a page of rows 900..999, fromEnd is 0, which is less than
    // 900. The page is read in reversed order at offset 0 and flipped back.
    if (reversible && fromEnd < first) {
        // Deleted rows no longer exist in the engine, so an engine offset is the position minus
        // the holes before it, counted from the end when reversed.
        const int offset = fromEnd - holesBetween(last + 1, m_rowCount - 1);
        Rows rows = run(positionStatement(true, real, offset), {});
        std::reverse(rows.begin(), rows.end());
        store(pageIndex, first, last, rows, true);
        return;
    }
    const int offset = first - holesBetween(0, first - 1);
    store(pageIndex, first, last, run(positionStatement(false, real, offset), {}), false);
}

// Keyset: the wrapped statement in key order. A limited statement is wrapped with no order, so its
// own order and limit choose the rows and the window applies outside. Otherwise the order is
// appended to the body itself.
QString DataSetModel::positionStatement(bool reversed, int rows, int offset) const
{
    if (m_mode == Mode::Keyset)
        return QStringLiteral("select * from (") + m_inner + QStringLiteral(") as ") + kWrap + orderText(reversed)
               + windowClause(rows, offset, true);
    if (m_shape.limited)   // the statement's own order picks and orders its rows
        return QStringLiteral("select * from (") + m_inner + QStringLiteral(") as ") + kWrap
               + windowClause(rows, offset, false);
    const QString order = orderText(reversed);
    return m_inner + order + windowClause(rows, offset, !order.isEmpty());
}

// Returns the cached page and marks it as recently used, or reads it. A read error goes to fail
// and gives null, as does a page past the known count, so callers such as value() show an empty
// cell. No read is tried while hasFailed() holds.
const DataSetModel::Page* DataSetModel::page(int pageIndex) const
{
    auto it = m_pages.constFind(pageIndex);
    if (it != m_pages.cend()) {
        // Skips the list search when the page asked for is already the most recent.
        if (m_recent.last() != pageIndex) {
            m_recent.removeAll(pageIndex);
            m_recent.append(pageIndex);
        }
        return &*it;
    }
    if (hasFailed() || m_statement.isEmpty())
        return nullptr;
    try {
        readPage(pageIndex);
    } catch (const DbError& e) {
        fail(e.message());
        return nullptr;
    }
    it = m_pages.constFind(pageIndex);
    return it == m_pages.cend() ? nullptr : &*it;
}

void DataSetModel::fail(const QString& message) const
{
    if (hasFailed())
        return;
    // Only the first error of a statement is kept; an empty engine text is replaced by a fixed
    // message.
    m_lastError = message.isEmpty() ? QStringLiteral("读取数据失败") : message;
    // Reported after the call that met it (often a paint) has returned.
    auto* self = const_cast<DataSetModel*>(this);
    // A report queued before a later clear or setQuery is dropped when it runs, because the
    // generation has moved on.
    const int generation = m_generation;
    QMetaObject::invokeMethod(
        self,
        [self, generation, text = m_lastError] {
            if (self->m_generation == generation)
                emit self->readFailed(text);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- statement life

void DataSetModel::clear()
{
    // With no statement, m_endSeen set to true keeps canFetchMore false. The request id is
    // forgotten, so a late count answer is ignored.
    beginResetModel();
    ++m_generation;
    if (m_counter)
        m_counter->cancel();
    m_countRequest = 0;
    m_pages.clear();
    m_recent.clear();
    m_anchors.clear();
    m_holes.clear();
    m_record = QSqlRecord();
    m_columns = 0;
    m_rowCount = 0;
    m_countKnown = false;
    m_endSeen = true;
    m_statement.clear();
    m_lastError.clear();
    endResetModel();
}

// Resets the model around reading the first page, or the whole result, and settles the count. A
// given countStatement runs at once. With none, a count is started in the background if
// m_backgroundCount is set. On any error the model is left empty with nothing to fetch, and the
// exception is passed on.
void DataSetModel::setQuery(const QString& statement, const QMap<QString, QVariant>& params,
                            const QString& countStatement)
{
    beginResetModel();
    ++m_generation;
    if (m_counter)
        m_counter->cancel();
    m_countRequest = 0;
    m_statement = statement;
    m_params.clear();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        m_params.insert(it.key().startsWith(':') ? it.key() : ':' + it.key(), it.value());
    m_countStatement = countStatement;
    m_pages.clear();
    m_recent.clear();
    m_anchors.clear();
    m_holes.clear();
    m_pagesRead = 0;
    m_rowCount = 0;
    m_countKnown = false;
    m_endSeen = false;
    m_allRead = false;
    m_lastError.clear();
    m_shape = QueryShape::parse(statement);
    plan();
    try {
        QSqlRecord record;
        Rows rows;
        if (m_mode == Mode::Whole) {
            rows = run(m_shape.statement, {}, &record);
        } else {
            auto firstPage = [&] { return run(positionStatement(false, PageSize, 0), {}, &record); };
            if (m_mode == Mode::Keyset) {
                // The first keyset read also tests the plan. If it fails, or a key's column is
                // missing from its record, the mode falls back to Position and the first page is
                // read again; a failure there leaves setQuery.
                try {
                    rows = firstPage();
                    for (Key& k : m_keys) {
                        // k.reference is dsw.<name>; the prefix and the dot are cut off before the
                        // lookup.
                        k.column = record.indexOf(k.reference.mid(kWrap.size() + 1));
                        if (k.column < 0)
                            throw DbError(QStringLiteral("排序字段不在结果中"));
                    }
                } catch (const DbError&) {
                    // Reading by the order's values is not possible here: by position then.
                    m_mode = Mode::Position;
                    m_keys.clear();
                    m_hiddenAliases.clear();
                    m_inner = m_shape.limited ? m_shape.statement : m_shape.body;
                    rows = firstPage();
                }
            } else {
                rows = firstPage();
            }
        }
        // m_columns, the stride of each page's cells, includes the hidden order columns. m_record
        // drops them, since they were appended last, so views see only the statement's own
        // columns.
        m_columns = record.count();
        m_record = record;
        for (int i = 0; i < m_hiddenAliases.size() && m_record.count() > 0; ++i)
            m_record.remove(m_record.count() - 1);
        // In Whole mode, or when the first page came back with fewer than PageSize rows, every row
        // has been read and the count is known without counting.
        const bool all = m_mode == Mode::Whole || rows.size() < PageSize;
        if (all) {
            // Whole results are split into pages like any other. Only the most recently stored
            // pages stay cached; the others are read again when asked for.
            for (int p = 0; p * PageSize < rows.size(); ++p) {
                const int first = p * PageSize;
                const int last = qMin(int(rows.size()), first + PageSize) - 1;
                store(p, first, last, rows.mid(first, last - first + 1), false);
            }
            m_rowCount = int(rows.size());
            m_countKnown = true;
            m_endSeen = true;
            m_allRead = true;
        } else {
            store(0, 0, PageSize - 1, rows, false);
            // Until the count is known, the table shows one page and grows through fetchMore.
            m_rowCount = PageSize;
            if (!countStatement.isEmpty()) {
                const Rows n = run(countStatement, {}, nullptr, false);
                // A count below the rows already read is raised to them.
                m_rowCount = qMax(m_rowCount, n.isEmpty() ? 0 : n.first().value(0).toInt());
                m_countKnown = true;
            } else if (m_backgroundCount) {
                startCount(countStatementOf());
            }
        }
    } catch (...) {
        m_pages.clear();
        m_recent.clear();
        m_anchors.clear();
        m_record = QSqlRecord();
        m_columns = 0;
        m_rowCount = 0;
        m_endSeen = true;
        endResetModel();
        throw;
    }
    endResetModel();
    if (m_countKnown)
        emit countKnown(m_rowCount);
}

void DataSetModel::reload()
{
    // Runs the statement again from the start; the stored colon-prefixed names pass through
    // setQuery unchanged.
    if (!m_statement.isEmpty())
        setQuery(m_statement, m_params, m_countStatement);
}

// Marks a row deleted without removing it: the row count stays the same, later reads leave its
// position empty, and offsets shift past it. Pages already cached keep its values until they are
// read again.
void DataSetModel::rowDeleted(int row)
{
    if (row < 0 || row >= m_rowCount)
        return;
    const auto at = std::lower_bound(m_holes.begin(), m_holes.end(), row);
    if (at == m_holes.end() || *at != row)
        m_holes.insert(at, row);
}

// ---------------------------------------------------------------- count

QString DataSetModel::countStatementOf() const
{
    // The dialect's count of the full statement comes first, then the shape's own count form, and
    // otherwise the countable text wrapped in select count(*).
    if (m_dialect)
        return m_dialect->countOf(m_shape.statement);
    const QString plain = m_shape.plainCount();
    return plain.isEmpty() ? QStringLiteral("select count(*) from (%1) as counted").arg(m_shape.countable()) : plain;
}

void DataSetModel::startCount(const QString& countStatement)
{
    // The counter is created once, on the first background count, from the source connection's
    // settings.
    if (!m_counter) {
        const QSqlDatabase source = QSqlDatabase::database(m_connectionName, false);
        if (!DataSetCounter::canCount(source))
            return;   // counted when asked for (waitForCount)
        m_counter = new DataSetCounter(source, this);
        connect(m_counter, &DataSetCounter::counted, this, &DataSetModel::counted);
    }
    // A new request replaces the running one; counted() accepts only this id.
    m_countRequest = m_counter->request(countStatement, m_params);
}

void DataSetModel::counted(quint64 id, qint64 count, const QString& error)
{
    if (id == 0 || id != m_countRequest)
        return;   // a count of a statement replaced since
    m_countRequest = 0;
    // A failed count is reported the same way as a failed read.
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    applyCount(count);
}

void DataSetModel::applyCount(qint64 count)
{

    // Clamped into int range: 3,000,000,000 gives INT_MAX, and a negative count gives 0.
    const int n = int(std::clamp<qint64>(count, 0, INT_MAX));
    m_countKnown = true;
    m_endSeen = true;
    // Rows are only ever added here, announced so that attached views grow.
    if (n > m_rowCount) {
        beginInsertRows({}, m_rowCount, n - 1);
        m_rowCount = n;
        endInsertRows();
    }
    // Fewer rows than were read already: rows went since; those read stay.
    emit countKnown(m_rowCount);
}

// Returns true when the count is known or there is no statement. Returns false when the model has
// failed, or when keepWaiting returned false. A running background count is polled in 30 ms
// slices, so keepWaiting is asked between them. With no request running, the count statement runs
// now on the reader connection.
bool DataSetModel::waitForCount(const std::function<bool()>& keepWaiting)
{
    if (m_countKnown || m_statement.isEmpty())
        return true;
    if (hasFailed())
        return false;
    if (m_countRequest && m_counter) {
        const quint64 id = m_countRequest;
        while (true) {
            const DataSetCounter::Answer a = m_counter->wait(id, 30);
            if (a.done) {
                // Goes through counted, as the signal does, so a stale id is ignored in the same
                // way.
                counted(id, a.count, a.error);
                break;
            }
            if (id != m_countRequest)
                break;   // answered meanwhile (the keepWaiting handler let events through)
            // Giving up leaves the request running; its answer still arrives through the signal.
            if (keepWaiting && !keepWaiting())
                return false;
        }
        return m_countKnown;
    }
    // Nobody counts: count now.
    try {
        const QString statement = m_countStatement.isEmpty() ? countStatementOf() : m_countStatement;
        const Rows n = run(statement, {}, nullptr, false);
        applyCount(n.isEmpty() ? 0 : n.first().value(0).toLongLong());
    } catch (const DbError& e) {
        fail(e.message());
    }
    return m_countKnown;
}

// ---------------------------------------------------------------- model

int DataSetModel::sortableRows(int shownRows) const
{
    // Capped at the rows the cache holds (m_maxPages pages). When the count is known but not every
    // row has been read, it is also capped at the shown rows rounded up to whole pages: 1.5 pages
    // shown give 2.
    const int kept = m_maxPages * PageSize;
    if (m_allRead || !m_countKnown)
        return qMin(m_rowCount, kept);
    const int shownPages = qMax(1, (shownRows + PageSize - 1) / PageSize);
    return std::min({m_rowCount, kept, shownPages * PageSize});
}

QStringList DataSetModel::columnNames() const
{
    QStringList out;
    for (int i = 0; i < m_record.count(); ++i)
        out << m_record.fieldName(i);
    return out;
}

int DataSetModel::columnIndex(const QString& name) const
{
    return m_record.indexOf(name);
}

QVariant DataSetModel::value(int row, int column) const
{
    // The column range is the visible one (m_record), while m_columns, the stride, includes any
    // hidden order columns.
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_record.count())
        return {};
    // May read from the engine; a missing page, or a row past a short page's end, gives an invalid
    // value.
    const Page* p = page(row / PageSize);
    if (!p || row - p->first >= p->rows)
        return {};
    return p->cells.at(qsizetype(row - p->first) * m_columns + column);
}

QVariant DataSetModel::value(int row, const QString& column) const
{
    return value(row, columnIndex(column));
}

QList<QVariant> DataSetModel::rowValues(int row) const
{
    QList<QVariant> out;
    for (int c = 0; c < m_record.count(); ++c)
        out << value(row, c);
    return out;
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_record.count();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // The formatter applies only to display, so edits see the raw value.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const QVariant v = value(index.row(), index.column());
    if (role == Qt::DisplayRole && m_formatter)
        return m_formatter(index.column(), v);
    return v;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_record.count() ? QVariant(m_record.fieldName(section)) : QVariant();
    return section + 1;
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    // Offered only while neither the count nor the end of the result is known.
    return !parent.isValid() && !m_countKnown && !m_endSeen && !hasFailed() && !m_statement.isEmpty();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // While the count is unknown, m_rowCount grows only by full pages, so it is the first row of
    // the next page: after three full pages, page 3 is read.
    const int pageIndex = m_rowCount / PageSize;
    const int first = pageIndex * PageSize;
    try {
        readPage(pageIndex);
    } catch (const DbError& e) {
        fail(e.message());   // not the end: the rows after are unknown
        return;
    }
    const auto it = m_pages.constFind(pageIndex);
    const int got = it == m_pages.cend() ? 0 : it->rows;
    const int total = first + got;
    // A short page is the end: the background count is no longer needed, and the rows seen become
    // the count.
    const bool end = got < PageSize;
    if (total > m_rowCount) {
        beginInsertRows({}, m_rowCount, total - 1);
        m_rowCount = total;
        endInsertRows();
    }
    if (end) {
        if (m_counter)
            m_counter->cancel();
        m_countRequest = 0;
        m_allRead = true;
        applyCount(m_rowCount);
    }
}
