#pragma once

#include <QString>

// A copy of a workbook (.xls or .xlsx, told apart by content) in which only
// one sheet is visible and selected, so that printing the copy prints that
// sheet alone: spreadsheet programs leave hidden sheets out of print. Nothing
// else of the workbook changes. Returns false with a readable reason.
bool writeSingleSheetCopy(const QString& source, const QString& dest, int sheetIndex, QString* error);
