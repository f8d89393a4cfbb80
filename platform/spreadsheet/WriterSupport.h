#pragma once
// What the export writers share: the output under a temporary name, the end of the
// rows, the messages of the workbook limits, column widths. Internal to the
// spreadsheet library.

#include "platform/spreadsheet/ExportWriters.h"
#include "platform/spreadsheet/FileTarget.h"

namespace tabulon::spreadsheet::writers {

// Display width of a text in character cells (CJK characters count two).
inline int displayWidth(const QString &s)
{
    int w = 0;
    for (QChar c : s)
        w += c.unicode() >= 0x1100 ? 2 : 1;
    return w;
}

inline SheetError tooLongText(qint64 sheetRow, const QString &field, qsizetype chars)
{
    return SheetError::make(SheetError::BadArgument,
                            QStringLiteral("第%1行字段“%2”的文字有%3个字符，Excel电子表格的单元格最多只能保存%4个字符；"
                                           "没有导出，请改用.csv或其他格式")
                                .arg(sheetRow)
                                .arg(field)
                                .arg(chars)
                                .arg(kMaxCellChars));
}

inline SheetError tooManyColumns(const QString &format, int max)
{
    return SheetError::make(SheetError::TooManyColumns,
                            QStringLiteral("%1格式最多只能保存%2列").arg(format).arg(max));
}

// Runs `write` against the temporary name of `path` and moves the result into place.
template <typename Fn>
SheetError writeViaTarget(const QString &path, Fn write)
{
    FileTarget target(path);
    if (SheetError e = target.prepare())
        return e;
    SheetError e = write(target.tempPath());
    if (e) {
        // Messages name the file the user chose, not the temporary one.
        e.message.replace(target.tempPath(), path);
        target.discard();
        return e;
    }
    return target.commit();
}

inline SheetError endOfRows(const ExportTable &table)
{
    return table.rowsEnded ? table.rowsEnded() : SheetError{};
}

} // namespace tabulon::spreadsheet::writers
