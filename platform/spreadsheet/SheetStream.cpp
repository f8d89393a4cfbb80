/*
 * Routes an input file to a reader by its leading bytes, checking OLE content before zip content,
 * and uses the extension only to accept CSV. It also builds the A1 cell names and the error-cell
 * refusals that the readers report. Each failure leaves a null stream and a coded error.
 */
#include "platform/spreadsheet/SheetStream.h"

#include "platform/spreadsheet/OleFile.h"

#include <QFileInfo>

namespace tabulon::spreadsheet {

SheetStream::~SheetStream() = default;

QString cellName(qint64 row, qint64 column)
{
    QString letters;
    // Bijective base 26, with no zero digit: column 27 gives c = 28, so 'B' is prepended, then c =
    // 27 / 26 = 1, so 'A' is prepended, giving "AB". Column 0 gives "A" and column 25 gives "Z".
    for (qint64 c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(char16_t(u'A' + (c - 1) % 26)));
    return letters + QString::number(row + 1);
}

SheetError errorValueCell(const QString &path, qint64 row, qint64 column, const QString &value)
{
    return SheetError::make(SheetError::Unsupported,
                            QStringLiteral("电子表格“%1”的单元格%2是错误值%3；请在电子表格程序中改正这个单元格后再导入")
                                .arg(path, cellName(row, column), value));
}

std::unique_ptr<SheetStream> openSheetStream(const QString &path, SheetError &error, const QString &sheetName)
{
    // Checked first so that a missing file reports NotFound rather than the NotAWorkbook error
    // from the content checks below.
    if (!QFileInfo::exists(path)) {
        error = SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(path));
        return nullptr;
    }
    if (ole::hasOleSignature(path))
        return openXlsStream(path, error, sheetName);
    if (ole::hasZipSignature(path))
        return openXlsxStream(path, error, sheetName);
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt"))
        return openCsvStream(path, error);
    error = SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
    return nullptr;
}

} // namespace tabulon::spreadsheet
