#pragma once
// The one-record workbook: the program writes a record into the first
// sheet of a table's workbook (`<name>.xls`, or an .xlsx package): row 1 the column
// names, row 2 on the records' values, each as text with font size 10. The rows
// written are replaced whole; the sheet's other rows and every other sheet stay as
// they are.
//
// .xlsx: only the first sheet's part is rewritten inside the zip package (libzip
// copies every other part's stored bytes unchanged). Exceptions: when no cell style
// of font size 10 exists, one font and one cell style are appended to the styles part;
// when a replaced cell held a formula, the calculation chain part is dropped (with its
// content-type override and relationship) so that Excel rebuilds it.
// .xls: the Workbook stream is rebuilt record by record: the globals keep every record
// (new strings are appended to the shared string table in a CONTINUE record, a font
// and cell XF are appended when no size-10 style exists, sheet offsets are updated),
// the first sheet's substream gets its new cells (its INDEX and DBCELL records, which
// only speed up reading, are left out), and every other sheet's substream is copied
// record for record (only the absolute stream positions in its INDEX record change).
// Other streams and storages of the compound document are copied unchanged.

#include "platform/spreadsheet/SheetTypes.h"

namespace tabulon::spreadsheet {

SheetError writeRecordSheet(const QString &workbookPath, const QStringList &names,
                            const QList<QStringList> &records);

inline SheetError writeOneRecord(const QString &workbookPath, const QStringList &names,
                                 const QStringList &values)
{
    return writeRecordSheet(workbookPath, names, QList<QStringList>{values});
}

} // namespace tabulon::spreadsheet
