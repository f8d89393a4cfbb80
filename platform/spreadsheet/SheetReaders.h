#pragma once
// Whole-sheet readers over the row streams of SheetStream.h: the sheet named "Sheet1"
// (compared without regard to case, as Excel names sheets) of an .xls or .xlsx
// workbook, or a CSV file, as a table of texts. There is no fall-back to another
// sheet: a workbook without the sheet is an error, as it is for the original import.
//
// Cell texts are those of SheetStream.h. Trailing empty rows are dropped; empty rows
// in between are kept; every row is padded to the width of the sheet's used range.
// A used range of more than kMaxSheetCells cells is refused (a sheet naming one far
// cell, XFD1 or A1048576, would otherwise pad to billions); the import reads rows
// through the stream instead.

#include "platform/spreadsheet/SheetStream.h"
#include "platform/spreadsheet/SheetTypes.h"

#include <QString>

namespace tabulon::spreadsheet {

constexpr qint64 kMaxSheetCells = 16 * 1024 * 1024;

// Chooses the reader by the file's content (OLE2 → .xls, zip → .xlsx) and, for other
// files, by the extension (.csv and .txt → CSV); anything else is "not a workbook".
SheetError readSheetFile(const QString &path, SheetData &out, const QString &sheetName = kDefaultSheetName);

SheetError readXls(const QString &path, SheetData &out, const QString &sheetName = kDefaultSheetName);
SheetError readXlsx(const QString &path, SheetData &out, const QString &sheetName = kDefaultSheetName);
SheetError readCsv(const QString &path, SheetData &out, QChar separator = QLatin1Char(','));

// The sheet names of a workbook (.xls or .xlsx), in workbook order.
SheetError sheetNames(const QString &path, QStringList &names);

// Parses CSV text (already decoded) into rows of fields (no checks, no guards removed).
QList<QStringList> parseCsv(const QString &text, QChar separator = QLatin1Char(','));
// Decodes file bytes as the CSV reader does (BOM, UTF-8, else GB18030).
QString decodeText(const QByteArray &bytes);

} // namespace tabulon::spreadsheet
