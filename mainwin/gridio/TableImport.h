#pragma once

#include "db/FieldDef.h"

#include <QList>
#include <QString>
#include <functional>

class SqlDialect;

// The import of a workbook into a data table: the sheet "Sheet1" of an .xls or
// .xlsx workbook, or a CSV file, with the titles in its first row and one
// record in every further row, matched to the fields by position. Every value
// goes through the same conversion as a typed value; all rows are inserted in
// one transaction, or none. No windows: progress and cancel go through a callback.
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
    bool ok() const { return status == Imported; }
};

// What the import is doing, for its progress display.
enum class Stage { Reading, Inserting };

// Called as the import goes on: rows done of total (0 when not known). Returning
// false cancels the import, and nothing is written.
using Progress = std::function<bool(Stage stage, int done, int total)>;

struct Target {
    QString connection;
    const SqlDialect* dialect = nullptr;
    QString table;
    QList<Field> fields;   // in the file's column order
};

// Reads the file and inserts its rows into the target table. beforeCommit
// runs inside the transaction after the last row (the log row); when it
// throws DbError, nothing is written.
Outcome importFile(const Target& target, const QString& path, const std::function<void()>& beforeCommit = {},
                   const Progress& progress = {});

} // namespace TableImport
