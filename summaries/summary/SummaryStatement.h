#pragma once

#include "db/FieldDef.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

class SqlDialect;

// The statement of the summary window: per group of the grouping columns,
// within a time range on one column, the sums (rounded to two decimals) of the
// table's Int and Float fields and the number of rows, and one total row
// whose grouping columns are NULL, ordered so that it comes last.
namespace SummaryStatement {

struct Input {
    QString table;            // Bd_<name>
    QString grouping;         // "发货方" or "发货方,品名"
    QString timeColumn;       // the column the range applies to
    QDate fromDate;
    QTime fromTime;
    QDate toDate;
    QTime toTime;
    QStringList fieldNames;   // the editor's visible fields
    QStringList fieldTypes;   // their types as stored
};

// The grouping text split at its commas.
QStringList groupingColumns(const QString& grouping);

// The six lines of the statement. Names are written as given: check them first.
QStringList lines(const SqlDialect& dialect, const Input& input);

// The result's columns and their field types: the grouping columns (their
// field's type, VarChar when the column is no visible field), one per Int or
// Float field, and "个数" (Int).
QList<std::pair<QString, FieldType>> resultColumns(const Input& input);

// The column names of a table (throws DbError).
QStringList tableColumns(const QString& connection, const QString& table);

// The summary items set for a data table Bd_<name> in 4设置汇总项目, in the
// order of their 编号 (throws DbError).
QStringList readItems(const QString& connection, const SqlDialect& dialect, const QString& table);

// The position of the first name that is not one of the columns (compared
// without regard to case) or cannot be written into a statement; -1 when every
// name is a column.
int firstUnknownColumn(const QStringList& names, const QStringList& columns);

} // namespace SummaryStatement
