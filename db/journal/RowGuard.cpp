/*
 * Compares a row as an editor loaded it with the row read again through the dialect's locking
 * query, so a save or delete can see another operator's change. check reads the loaded columns by
 * key. It reports Gone when no row comes back and Changed at the first column sameValue rejects,
 * and only then asks the undo journal who wrote the row last.
 */
#include "RowGuard.h"

#include "UndoJournal.h"
#include "db/Query.h"
#include "db/SqlDialect.h"

#include <QDateTime>
#include <cmath>

namespace RowGuard {

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    // Bools count as numbers, so true matches a stored 1.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

QString dateText(const QVariant& v)
{
    // Dates become text at whole seconds with a T separator; a QDate counts as midnight.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-ddT00:00:00"));
    return v.toString().trimmed().replace(' ', 'T');
}

} // namespace

bool sameValue(const QVariant& loaded, const QVariant& stored)
{
    const bool loadedNull = loaded.isNull() || !loaded.isValid();
    const bool storedNull = stored.isNull() || !stored.isValid();
    // Null and invalid are one case: two nulls match, and a null never matches a value.
    if (loadedNull || storedNull)
        return loadedNull == storedNull;
    if (loaded.metaType() == stored.metaType())
        return loaded == stored;
    if (isNumber(loaded) || isNumber(stored)) {
        bool a = false, b = false;
        const double x = loaded.toDouble(&a), y = stored.toDouble(&b);
        // A relative tolerance of 1e-9 lets text '3' match an int 3; a side that is not a number
        // fails.
        return a && b && (x == y || std::abs(x - y) <= 1e-9 * std::max(std::abs(x), std::abs(y)));
    }
    const int dt = QMetaType::QDateTime, d = QMetaType::QDate;
    const int l = loaded.metaType().id(), s = stored.metaType().id();
    if (l == dt || s == dt || l == d || s == d)
        return dateText(loaded) == dateText(stored);
    return loaded.toString() == stored.toString();
}

QList<QVariant> read(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                     const QStringList& columns, bool* found)
{
    Query q(connection);
    // With no columns the lock still reads 编号, which sets found, but no values are returned.
    q.setSql(dialect.lockedRow(table, columns.isEmpty() ? QStringList{QStringLiteral("编号")} : columns));
    q.setParam(QStringLiteral("A"), key);
    q.open();
    if (found)
        *found = !q.isEmpty();
    QList<QVariant> values;
    if (!q.isEmpty())
        for (int c = 0; c < columns.size(); ++c)
            values << q.value(c);
    return values;
}

Outcome check(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
              const Loaded& loaded)
{
    Outcome out;
    bool found = false;
    out.current = read(connection, dialect, table, key, loaded.columns, &found);
    if (!found) {
        out.state = State::Gone;
        return out;
    }
    for (int c = 0; c < loaded.columns.size(); ++c)
        if (!sameValue(loaded.values.value(c), out.current.at(c))) {
            out.state = State::Changed;
            break;
        }
    // The journal is asked only about a changed row, not about one that is gone.
    if (out.state == State::Changed)
        out.otherOperator = UndoJournal::lastWriter(connection, dialect, table, key);
    return out;
}

} // namespace RowGuard
