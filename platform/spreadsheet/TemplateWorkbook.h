#pragma once
// The delivered blank workbook `files/工作表.xls`: an Excel 97-2003
// workbook with two empty sheets, "Sheet1" (the record) and "Sheet2" (the printed page).
// The committed copy is platform/spreadsheet/templates/工作表.xls; this writes it anew.

#include "platform/spreadsheet/SheetTypes.h"

namespace tabulon::spreadsheet {

SheetError writeBlankTemplate(const QString &path);

} // namespace tabulon::spreadsheet
