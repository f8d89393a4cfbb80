/*
 * Writes an empty two-sheet .xls workbook to a temporary name and moves it into place only after a
 * successful save. Save errors name the user's path rather than the temporary one.
 */
#include "platform/spreadsheet/TemplateWorkbook.h"

#include "platform/spreadsheet/FileTarget.h"
#include "platform/spreadsheet/XlsWriter.h"

namespace tabulon::spreadsheet {

SheetError writeBlankTemplate(const QString &path)
{
    XlsWriter book;
    if (SheetError e = book.addSheet(QStringLiteral("Sheet1")))
        return e;
    if (SheetError e = book.addSheet(QStringLiteral("Sheet2")))
        return e;
    FileTarget target(path);
    if (SheetError e = target.prepare())
        return e;
    if (SheetError e = book.save(target.tempPath())) {
        e.message.replace(target.tempPath(), path);
        return e;
    }
    return target.commit();
}

} // namespace tabulon::spreadsheet
