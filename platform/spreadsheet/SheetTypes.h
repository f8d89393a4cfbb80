#pragma once
// Shared types of the spreadsheet library: the outcome of an operation, the table
// to export (columns with a kind, rows streamed one at a time) and the table read
// by an import.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace tabulon::spreadsheet {

// The outcome of a write or read. An empty message means success.
struct SheetError {
    enum Code {
        None = 0,
        CannotCreate,   // the output file could not be created
        WriteFailed,    // writing failed part-way (disk full, I/O error)
        TooManyRows,    // the format cannot hold that many rows
        TooManyColumns, // the format cannot hold that many columns
        NotFound,       // the input file does not exist or cannot be opened
        NotAWorkbook,   // the input is not a workbook of a known format
        NoSuchSheet,    // the workbook has no sheet of the requested name
        Unsupported,    // a workbook feature this library cannot handle
        Corrupt,        // the workbook is damaged
        BadArgument,    // the caller's input is not usable
        Cancelled,      // the user stopped the operation
    };
    Code code = None;
    QString message;

    bool ok() const { return code == None; }
    explicit operator bool() const { return !ok(); } // true when there is an error
    static SheetError make(Code c, const QString &msg) { return SheetError{c, msg}; }
};

// How a column's values are shown and stored.
enum class ColumnKind {
    Text,     // shown as is
    Integer,  // shown "12"; a number where the format has numbers
    Float,    // shown with 2 decimals "3.14"; a number (format 0.00) where the format has numbers
    DateTime, // shown "yyyy-MM-dd HH:mm:ss"; a date serial (format yyyy-mm-dd hh:mm:ss) in workbooks
    Boolean,  // shown "True" / "False" (text in every format)
};

struct ExportColumn {
    QString title;
    ColumnKind kind = ColumnKind::Text;
};

// Called once per row: fills `row` (one value per column) and returns true, or
// returns false when there are no more rows. Values may be typed (int, double,
// QDateTime, bool) or text; a null or invalid QVariant is an empty cell.
using RowSource = std::function<bool(QVariantList &row)>;

// Asked once the row source has returned false. An error here (the rows could not
// all be read, or the user cancelled) abandons the file and is what the export returns.
using RowsEnd = std::function<SheetError()>;

// A value as the database handed it out, read without a QVariant: what the
// text formats can write straight away.
struct RawCell {
    enum Type : quint8 { Null, Integer, Real, Text };
    Type type = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView text;   // UTF-8; valid until the next row is read
};

// Like RowSource, one RawCell per column.
using RawRowSource = std::function<bool(QList<RawCell> &row)>;

struct ExportTable {
    QList<ExportColumn> columns;
    RowSource rows;       // may be empty: a table of titles only
    // When set, the text formats (CSV, text, HTML, RTF) read the same rows from here
    // instead (the engine's values without a QVariant each); the texts written are the same.
    RawRowSource rawRows;
    RowsEnd rowsEnded;    // may be empty: the rows always end normally
    QString sheetName = QStringLiteral("Sheet1");
    QString documentTitle; // title of the HTML page; the file name when empty
};

// A RowSource over rows held in memory (convenient for small tables and tests).
RowSource rowsFromList(QList<QVariantList> rows);

// The text a cell shows for a column kind (what CSV, HTML, RTF and text exports write).
QString shownText(ColumnKind kind, const QVariant &value);
// A raw cell as a QVariant: null, qlonglong, double or QString.
QVariant rawValue(const RawCell &cell);
// shownText(kind, rawValue(cell)) appended as UTF-8, without the QVariant where it can.
void appendShownText(QByteArray &out, ColumnKind kind, const RawCell &cell);

// A cell value turned into a number when the column kind is numeric and the value
// converts; std::nullopt for text-like values (then the shown text is written).
std::optional<double> numericValue(ColumnKind kind, const QVariant &value);
std::optional<QDateTime> dateTimeValue(const QVariant &value);

// A text "yyyy-MM-dd HH:mm:ss" or "yyyy-MM-dd" (UTF-8) of a valid date and time, read
// without a date parser: its date and the seconds of its day; nullopt for any other text.
struct CanonicalDateTime {
    QDate date;
    int seconds = 0;
};
std::optional<CanonicalDateTime> canonicalDateTime(QByteArrayView utf8);

// A table read by an import: the first row as titles, the other rows as texts.
// Every row (titles included) has the same number of cells: the width of the
// sheet's used range.
struct SheetData {
    QStringList titles;
    QList<QStringList> rows;
};

} // namespace tabulon::spreadsheet
