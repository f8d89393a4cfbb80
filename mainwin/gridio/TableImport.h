#pragma once

#include "db/FieldDef.h"

#include <QList>
#include <QString>
#include <functional>

class SqlDialect;

// The import of a workbook into a data table: the sheet "Sheet1" of an .xls or
// .xlsx workbook, or a CSV file, with titles in its first row and one record in
// every further row. When the titles name the table's fields, columns are matched
// by name (编号 and the system's dates 创建日期 and 修改日期 are left out, any
// other name is refused); otherwise by position. Every value goes through the
// same conversion as a typed value. The file is read, converted and inserted in
// batches, so that memory stays small for any file, all inside one transaction:
// every row or none. No windows: progress and cancel go through a callback.
namespace TableImport {

struct Field {
    QString name;
    FieldType type = FieldType::VarChar;
};

struct Outcome {
    enum Status { Imported, Failed, Cancelled };
    Status status = Failed;
    int rows = 0;        // rows inserted
    QString detail;      // on failure: what is wrong, naming the first bad row and column
    bool diskFull = false;   // on failure: the database had no room left, the file is not to blame
    bool ok() const { return status == Imported; }
};

// What the import is doing, for its progress display: opening the file, then
// reading and inserting its rows.
enum class Stage { Reading, Inserting };

// Called as the import goes on: done of total, in thousandths of the file read
// (total is 1000; 0 when not known). Returning false cancels the import, and
// nothing is written.
using Progress = std::function<bool(Stage stage, int done, int total)>;

struct Target {
    QString connection;
    const SqlDialect* dialect = nullptr;
    QString table;
    QList<Field> fields;   // in the file's column order
    QString operatorName;  // who imports: the undo journal names them
};

// Reads the file and inserts its rows into the target table; the undo
// journal keeps the 编号 of the rows added (operation 导入) in the same
// transaction, so that they can be taken out again. Other writers of the
// table wait until the import ends. beforeCommit
// runs inside the transaction after the last row (the log row); when it
// throws DbError, nothing is written.
Outcome importFile(const Target& target, const QString& path, const std::function<void()>& beforeCommit = {},
                   const Progress& progress = {});

} // namespace TableImport
