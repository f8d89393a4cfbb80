#pragma once

#include "db/FieldDef.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class SqlDialect;

// The import of a workbook into a data table: the sheet "Sheet1" of an .xls or
// .xlsx workbook, or a CSV file, with the titles in its first row and one
// record in every further row, matched to the fields by position. Every value
// goes through the same conversion as a typed value; all rows are inserted in
// one transaction, or none.
namespace GridImport {

struct Field {
    QString name;
    FieldType type = FieldType::VarChar;
};

struct Outcome {
    enum Status { Imported, Failed, Cancelled };
    Status status = Failed;
    int rows = 0;        // rows inserted
    QString detail;      // on failure: what is wrong, naming the first bad row and column
    bool ok() const { return status == Imported; }
};

// The open dialog of the import command.
QString dialogTitle();    // "请选择一个数据格式完整并且在Sheet1的电子表格文件"
QString dialogFilter();   // .xls, .xlsx and .csv

// Reads the file and inserts its rows into table (the fields in file order).
// beforeCommit runs inside the transaction after the last row (the log row);
// when it throws DbError, nothing is written. Shows progress under
// progressParent for long imports (none when it is nullptr).
Outcome importFile(const QString& connection, const SqlDialect& dialect, const QString& table,
                   const QList<Field>& fields, const QString& path, const std::function<void()>& beforeCommit = {},
                   QWidget* progressParent = nullptr);

} // namespace GridImport
