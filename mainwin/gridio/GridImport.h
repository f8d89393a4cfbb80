#pragma once

#include "TableImport.h"

class QWidget;

// The import command's window side: its open dialog's texts, and the import
// run with a progress box that can cancel it.
namespace GridImport {

QString dialogTitle();    // "请选择一个数据格式完整并且在Sheet1的电子表格文件"
QString dialogFilter();   // .xls, .xlsx and .csv

// TableImport::importFile with progress shown under progressParent for long
// imports (none when it is nullptr).
TableImport::Outcome importFile(const TableImport::Target& target, const QString& path,
                                const std::function<void()>& beforeCommit, QWidget* progressParent);

} // namespace GridImport
