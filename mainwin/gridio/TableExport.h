#pragma once

#include "db/FieldDef.h"
#include "platform/spreadsheet/ExportWriters.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

// The rows of a statement written to a file in one of the export formats,
// read once as the engine hands them out (QueryStream; never held whole). No windows.
namespace TableExport {

using tabulon::spreadsheet::ExportFormat;
using tabulon::spreadsheet::SheetError;

// A column of the file: the statement's column at `field`, under `title`.
struct Column {
    int field = 0;
    QString title;
};

struct Source {
    QString connection;
    QString statement;
    QList<Column> columns;                 // in the file's order; columns past the statement's are left out
    QHash<QString, FieldType> fieldTypes;  // by field name; other columns by the engine's type
};

// Rows written so far; returning false cancels (SheetError::Cancelled).
using Tick = std::function<bool(int rows)>;

SheetError write(const Source& source, const QString& path, ExportFormat format, const Tick& tick = {});

} // namespace TableExport
