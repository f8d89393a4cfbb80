#pragma once
// A genuine Excel 97-2003 workbook writer: BIFF8 records in the "Workbook" stream of
// an OLE2 compound document (libgsf). Strings go to the shared string table (split
// over CONTINUE records where long), numbers are NUMBER records. Cells of each sheet
// are spooled to a temporary file, so large sheets do not stay in memory; only the
// distinct strings do.

#include "platform/spreadsheet/SheetTypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tabulon::spreadsheet {

class XlsWriter {
public:
    // Cell styles (each an XF record of the workbook).
    enum Style {
        General = 15,  // default font, General number format
        Fixed2 = 16,   // number format 0.00
        DateTime = 17, // number format yyyy-mm-dd hh:mm:ss
        Title = 18,    // bold
    };

    XlsWriter();
    ~XlsWriter();

    // Starts a new sheet; the cells written next go to it. Sheet names must be unique.
    SheetError addSheet(const QString &name);
    // Cells must be written row by row (rows ascending); rows < 65536, columns < 256.
    SheetError writeString(quint32 row, quint16 col, const QString &text, Style style = General);
    SheetError writeNumber(quint32 row, quint16 col, double value, Style style = General);
    // Writes the workbook (at least one sheet) to `path` directly (no temporary name;
    // callers use FileTarget).
    SheetError save(const QString &path);

    XlsWriter(const XlsWriter &) = delete;
    XlsWriter &operator=(const XlsWriter &) = delete;

private:
    struct Sheet;
    SheetError appendCell(quint32 row, quint16 col, const char *record, qsizetype size, int widthChars);
    SheetError spool(Sheet &s);
    quint32 stringIndex(const QString &s);
    QByteArray buildGlobals(const QList<quint32> &sheetOffsets) const;
    QByteArray sheetHeader(const Sheet &s) const;
    QByteArray sheetFooter(const Sheet &s, bool active) const;

    std::vector<std::unique_ptr<Sheet>> m_sheets;
    // The strings' numbers in the shared string table: open addressing over their
    // 64-bit hashes (FNV-1a), so that a lookup touches one array and compares a
    // string only when the hashes agree.
    struct Slot {
        quint64 hash = 0;
        quint32 number = 0; // the string's number + 1; 0 for a free slot
    };
    std::vector<Slot> m_slots;
    QStringList m_strings;
    quint32 m_stringRefs = 0;
};

} // namespace tabulon::spreadsheet
