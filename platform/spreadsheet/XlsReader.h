#pragma once
// The reader of Excel 97-2003 workbooks (BIFF8 records in the "Workbook" stream of an
// OLE2 compound document, read through libgsf). Internal to the spreadsheet library;
// callers use openSheetStream()/openXlsStream().
//
// What it reads: the shared string table (SST with its CONTINUE records), the cell
// formats (FORMAT, XF) and the date system (DATEMODE) of the workbook globals; the
// sheet by name through BOUNDSHEET; in the sheet LABELSST, LABEL, NUMBER, RK, MULRK,
// BOOLERR, and FORMULA with its saved result (a text result in the STRING record that
// follows). Numbers in a date or time format become dates from their serial numbers.

#include "platform/spreadsheet/SheetStream.h"

#include <QByteArray>

namespace tabulon::spreadsheet {

// The same reader over the bytes of a whole file (tests and fuzzing): an OLE2 document,
// or else the bytes of a Workbook stream themselves.
std::unique_ptr<SheetStream> openXlsBytes(const QByteArray &bytes, SheetError &error,
                                          const QString &sheetName = kDefaultSheetName);

// The sheet names of an .xls workbook, in workbook order.
SheetError xlsSheetNames(const QString &path, QStringList &names);

} // namespace tabulon::spreadsheet
