#pragma once

#include "FieldDef.h"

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

// "delete from  <table>" followed by the query's condition line; returns the rows deleted.
int deleteSet(const QString& connection, const QString& table, const QString& condition);
// The number of rows the same condition selects (what deleteSet would delete).
int countSet(const QString& connection, const QString& table, const QString& condition);

} // namespace RecordWrites
