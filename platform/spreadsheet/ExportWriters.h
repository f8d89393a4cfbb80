#pragma once
// The six export formats of the grid export: a title row followed by
// one row per record. Every writer streams the table's rows; a failure is returned
// as a message and leaves no partial file (the output is written under a temporary
// name beside the target and moved over it when complete).

#include "platform/spreadsheet/SheetTypes.h"

#include <QString>

#include <optional>

namespace tabulon::spreadsheet {

enum class ExportFormat {
    Xls,  // Excel 97-2003 workbook (BIFF8 in OLE2), sheet "Sheet1", at most 65,536 rows
    Csv,  // UTF-8 with BOM, RFC 4180 quoting, CRLF
    Htm,  // HTML page with the grid as a table, UTF-8
    Rtf,  // RTF table, non-ASCII as \uN? escapes
    Txt,  // tab-separated lines, UTF-8 (no BOM), CRLF
    Xlsx, // Office Open XML workbook (streamed, texts inline), sheet "Sheet1"
};

// "xls", "csv", "htm", "rtf", "txt", "xlsx".
QString formatExtension(ExportFormat format);
// The format of an extension (case-insensitive; "html" is Htm); nullopt if unknown.
std::optional<ExportFormat> formatFromExtension(const QString &extension);

SheetError exportTable(const ExportTable &table, const QString &path, ExportFormat format);

// The most records (rows after the title row) a file of the format holds: 65,535
// for .xls, 1,048,575 for .xlsx; nullopt for the text formats, which hold any number.
std::optional<qint64> recordLimit(ExportFormat format);
// What an export of more records than the format holds reports; the writers report
// it when the rows run past the limit, and a caller that knows the count beforehand
// refuses with it before anything is written.
SheetError tooManyRecords(ExportFormat format);

SheetError writeXls(const ExportTable &table, const QString &path);
SheetError writeCsv(const ExportTable &table, const QString &path);
SheetError writeHtml(const ExportTable &table, const QString &path);
SheetError writeRtf(const ExportTable &table, const QString &path);
SheetError writeText(const ExportTable &table, const QString &path);
SheetError writeXlsx(const ExportTable &table, const QString &path);

// Pieces of the text formats, public for tests and other callers.
QString csvField(const QString &text); // quoted when it holds , " CR or LF

// The CSV export keeps spreadsheets from taking a text for a formula: a text that
// begins with = + - @, a tab or a carriage return (after any apostrophes) is written
// with an apostrophe before it, so that a spreadsheet shows it as text. Numbers of
// numeric columns are written as they are. The CSV reader takes the apostrophe off
// again (csvFormulaUnguard), so an export reads back exactly.
QString csvFormulaGuard(const QString &text);
QString csvFormulaUnguard(const QString &text);

// The most characters (UTF-16 units) a cell of an .xls or .xlsx workbook holds; the
// workbook exports refuse a longer text, naming its row and field.
constexpr qsizetype kMaxCellChars = 32767;
QString htmlEscape(const QString &text);
QString rtfEscape(const QString &text); // ASCII only: specials escaped, others as \uN?

} // namespace tabulon::spreadsheet
