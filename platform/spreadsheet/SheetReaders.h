#pragma once
// Readers for the import: the sheet named "Sheet1" (compared without regard to case,
// as Excel names sheets) of an .xls workbook (FreeXL) or an .xlsx workbook (libzip +
// QXmlStreamReader), and CSV files. There is no fall-back to another sheet: a
// workbook without the sheet is an error, as it is for the original import.
//
// Cell texts: text cells as they are ("0805" stays "0805"); numbers as Excel's General
// format shows them ("12", not "12.0"; up to 15 significant digits); cells with a date
// or time number format as "yyyy-MM-dd HH:mm:ss" (time-only formats below one day as
// "HH:mm:ss"); Booleans "True"/"False"; error cells empty. Trailing empty rows are
// dropped; every row is padded to the width of the sheet's used range.

#include "platform/spreadsheet/SheetTypes.h"

#include <QString>

namespace tabulon::spreadsheet {

inline const QString kDefaultSheetName = QStringLiteral("Sheet1");

// Chooses the reader by the file's content (OLE2 → .xls, zip → .xlsx) and, for other
// files, by the extension (.csv and .txt → CSV); anything else is "not a workbook".
SheetError readSheetFile(const QString &path, SheetData &out, const QString &sheetName = kDefaultSheetName);

SheetError readXls(const QString &path, SheetData &out, const QString &sheetName = kDefaultSheetName);
SheetError readXlsx(const QString &path, SheetData &out, const QString &sheetName = kDefaultSheetName);
// UTF-8 (with or without BOM); when not valid UTF-8, GB18030. UTF-16 with a BOM is
// also recognised. RFC 4180: quoted fields may hold separators, quotes ("") and line breaks.
SheetError readCsv(const QString &path, SheetData &out, QChar separator = QLatin1Char(','));

// The sheet names of a workbook (.xls or .xlsx), in workbook order.
SheetError sheetNames(const QString &path, QStringList &names);

// Parses CSV text (already decoded) into rows of fields.
QList<QStringList> parseCsv(const QString &text, QChar separator = QLatin1Char(','));
// Decodes file bytes as the CSV reader does (BOM, UTF-8, else GB18030).
QString decodeText(const QByteArray &bytes);

} // namespace tabulon::spreadsheet
