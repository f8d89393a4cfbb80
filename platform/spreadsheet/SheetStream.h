#pragma once
// Reading a sheet row by row: the import reads, converts and stores in batches, so
// that no reader holds a whole sheet. One stream per format (.xls, .xlsx, CSV);
// openSheetStream() chooses by the file's content.
//
// Cell texts: text cells as they are ("0805" stays "0805"); numbers as Excel's General
// format shows them ("12", not "12.0"; up to 15 significant digits); cells with a date
// or time number format as "yyyy-MM-dd HH:mm:ss" (time-only formats below one day as
// "HH:mm:ss"); Booleans "True"/"False"; formula cells as their saved result; error
// cells empty.

#include "platform/spreadsheet/SheetTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tabulon::spreadsheet {

inline const QString kDefaultSheetName = QStringLiteral("Sheet1");

// One row of a sheet that holds at least one non-empty cell.
struct SheetRow {
    qint64 number = 0; // the row's number in the sheet, from 1 (for CSV: the record's number)
    QStringList cells; // from column A up to the row's last non-empty cell
};

// How far a stream has read, in a unit of its own (bytes of the sheet's data).
struct ReadProgress {
    qint64 done = 0;
    qint64 total = 0; // 0 when not known
};

class SheetStream {
public:
    virtual ~SheetStream();
    // The next row that holds a value, in row order; false at the end of the sheet
    // or when the file turns out to be damaged (then error() says why).
    virtual bool next(SheetRow &row) = 0;
    const SheetError &error() const { return m_error; }
    virtual ReadProgress progress() const = 0;

protected:
    bool fail(const SheetError &e)
    {
        if (m_error.ok())
            m_error = e;
        return false;
    }
    SheetError m_error;
};

// Opens the sheet `sheetName` (compared without regard to case, as Excel names sheets)
// of an .xls or .xlsx workbook, chosen by content (OLE2 → .xls, zip → .xlsx), or a CSV
// file (other content with the extension .csv or .txt). There is no fall-back to
// another sheet: a workbook without the sheet is an error. nullptr with `error` set
// when the file cannot be read.
std::unique_ptr<SheetStream> openSheetStream(const QString &path, SheetError &error,
                                             const QString &sheetName = kDefaultSheetName);

std::unique_ptr<SheetStream> openXlsStream(const QString &path, SheetError &error,
                                           const QString &sheetName = kDefaultSheetName);
std::unique_ptr<SheetStream> openXlsxStream(const QString &path, SheetError &error,
                                            const QString &sheetName = kDefaultSheetName);
// UTF-8 (with or without BOM); when not valid UTF-8, GB18030; UTF-16 with a BOM.
// RFC 4180: quoted fields may hold separators, quotes ("") and line breaks. Every
// record must have as many fields as the first one; a quote left open at the end of
// the file is an error. A field that the CSV export guarded against formulas (see
// csvFormulaGuard) is read back without the guard.
std::unique_ptr<SheetStream> openCsvStream(const QString &path, SheetError &error,
                                           QChar separator = QLatin1Char(','));

// "A1" style name of a cell (row and column from 0).
QString cellName(qint64 row, qint64 column);

// The refusal of a workbook with a cell that holds an error value (#DIV/0!, #N/A,
// a constant or a formula's saved result): reading it as empty would store 0 or
// nothing in its place without a word. Row and column from 0.
SheetError errorValueCell(const QString &path, qint64 row, qint64 column, const QString &value);

} // namespace tabulon::spreadsheet
