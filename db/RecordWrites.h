#pragma once

#include "FieldDef.h"
#include "journal/RowGuard.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class SqlDialect;

// The record commands' writes to a data table: an insert of the values typed
// into an editor, an update of one row by its key 编号, and the delete of a
// query's rows. Typed texts go through the engine's conversion for their
// field's type and are bound as parameters; table and column names must be
// checked identifiers. Every failure throws DbError (nothing is written); a
// value refused before the statement runs is named by its field.
namespace RecordWrites {

// One column and the text typed for it; no text when the editor has no box for it.
struct TypedValue {
    QString column;
    FieldType type = FieldType::Unknown;
    std::optional<QString> text;
    bool required = false;   // 允许为空 is off: an empty text is refused
    bool password = false;   // the password column: the text is a typed password, stored as its digest
    QString optionIni;       // for the password column: the program's Option.ini (db/PasswordPolicy.h)
};

// "Insert Into <table>(<columns>) values  (:B0,...)". An empty password box
// stores the digest of the empty password.
void insert(const QString& connection, const SqlDialect& dialect, const QString& table,
            const QList<TypedValue>& values);

// "update <table> set <column>=:B1,...,修改日期=:xgrq" / "where  <keyColumn>=<key>".
// An empty password box leaves the stored digest as it is. Returns the rows
// changed: 0 when no row has that key.
int updateByKey(const QString& connection, const SqlDialect& dialect, const QString& table,
                const QString& keyColumn, qlonglong key, const QList<TypedValue>& values,
                const QDateTime& modifiedAt);

// A guarded write of the row the operator loaded: it is written only while
// the row is as loaded (RowGuard), or when `overwrite` says the operator
// chose to write over the other's change; the row is read under a lock and
// written, with the journal's note of who wrote it, in one transaction.
struct GuardedWrite {
    RowGuard::State state = RowGuard::State::Unchanged;   // Changed: nothing written unless overwrite
    QList<QVariant> current;   // the row as it was before this write
    QString otherOperator;     // who changed it in between, where known
    bool written = false;
    QList<QVariant> after;     // a save's row as stored once written, in the loaded columns
};
GuardedWrite saveLoaded(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                        const QList<TypedValue>& values, const QDateTime& modifiedAt, const RowGuard::Loaded& loaded,
                        const QString& operatorName, bool overwrite);
// The delete of one loaded row, guarded the same way and kept in the undo
// journal (operation 删除) in the same transaction.
GuardedWrite deleteLoaded(const QString& connection, const SqlDialect& dialect, const QString& table, qlonglong key,
                          const RowGuard::Loaded& loaded, const QString& operatorName, bool overwrite);

// "delete from  <table>" followed by the query's condition line; returns the rows deleted.
// The rows are kept in the undo journal (operation 删除集) in the same transaction.
int deleteSet(const QString& connection, const SqlDialect& dialect, const QString& table, const QString& condition,
              const QString& operatorName);
// The number of rows the same condition selects (what deleteSet would delete).
int countSet(const QString& connection, const QString& table, const QString& condition);

} // namespace RecordWrites
