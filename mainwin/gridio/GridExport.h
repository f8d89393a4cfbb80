#pragma once

#include "TableExport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class QTableView;
class QWidget;
class TDM;

// The grid export of the main window and of the summary window: the save
// dialog, the overwrite question, the copy of the delivered workbook, the file
// in the chosen format and the log row. The file holds the grid's visible
// columns under their titles and every row of the grid's statement, run once
// more (not only the rows the grid has read).
namespace GridExport {

using tabulon::spreadsheet::ExportFormat;
using tabulon::spreadsheet::SheetError;

// One entry of the save dialog's filter.
struct Entry {
    QString label;        // "电子表格"
    ExportFormat format;  // its extension is the entry's pattern
    QString filter() const;   // "电子表格 (*.xls)"
};

// The six entries in the dialog's order; the first is preselected.
const QList<Entry>& entries();
QString dialogTitle();    // "请输入保存的电子表格文件名称"
QString dialogFilter();   // the entries joined for the file chooser
// The entry a filter text names (the first entry for an unknown text).
Entry entryForFilter(const QString& filter);

// The format of a chosen name: the one its extension names (.xls, .xlsx, .csv,
// .htm, .html, .rtf, .txt, compared without regard to case), else the dialog
// entry's.
ExportFormat formatForName(const QString& chosen, ExportFormat entryFormat);

// The name the format is written to: the chosen name when it ends, compared
// without regard to case, with the format's extension, otherwise the chosen
// name + "." + the extension.
QString outputName(const QString& chosen, ExportFormat format);

// The delivered workbook copied over the chosen name before the export.
QString templatePath(const TDM& dm);

struct Request {
    TDM* database = nullptr;               // the statement's connection, the log and the template
    QTableView* grid = nullptr;
    QString statement;                     // the grid's statement, run again for the file
    QHash<QString, FieldType> fieldTypes;  // by field name; other columns by the engine's type
    int expectedRows = 0;                  // for the progress bar (0: not known)
    QString defaultName;                   // the dialog's file name
    QString logWord;                       // "导出", "汇总导出"
    QString logText;                       // "<caption>表格"
    QString operatorName;
    // Completion on the main window: the editor's status flash with the
    // chosen name, then the log row. Without it: the log row, then "导出成功!".
    std::function<void(const QString& chosenName)> statusFlash;
};

// Runs the whole export. True when the file was written and the log row added.
bool run(QWidget* parent, const Request& request);

// Writes the grid's visible columns (in the order shown, under their titles)
// and every row of the statement to path. Shows progress under progressParent
// for long exports (none when it is nullptr); a cancel gives SheetError::Cancelled.
SheetError writeGrid(const QString& connection, const QTableView* grid, const QString& statement,
                     const QHash<QString, FieldType>& fieldTypes, const QString& path, ExportFormat format,
                     QWidget* progressParent = nullptr, int expectedRows = 0);

} // namespace GridExport
