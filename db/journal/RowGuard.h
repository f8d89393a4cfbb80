#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class SqlDialect;

// Two operators, one record: a row as the operator loaded it (the columns
// the editor showed and their values) against the row as it is now, read
// under a lock inside the caller's transaction, so that a save or delete
// writes only what the operator saw.
namespace RowGuard {

struct Loaded {
    QStringList columns;
    QList<QVariant> values;
    bool isEmpty() const { return columns.isEmpty(); }
};

enum class State { Unchanged, Changed, Gone };

struct Outcome {
    State state = State::Unchanged;
    QList<QVariant> current;   // the row now, in the loaded columns' order
    QString otherOperator;     // who changed it, where the journal knows
};

// The row's values in the given columns, read under a lock (empty when the
// row is gone). Must run inside a transaction; the row stays locked until it ends.
QList<QVariant> read(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                     const QStringList& columns, bool* found = nullptr);

// Must run inside a transaction; the row stays locked until it ends.
Outcome check(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
              const Loaded& loaded);

// Whether a loaded value and a stored one are the same value (a value the
// grid wrote itself may be held in another type than the engine reads back).
bool sameValue(const QVariant& loaded, const QVariant& stored);

} // namespace RowGuard
