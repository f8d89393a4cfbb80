/*
 * Turns sheet files into SheetData tables and supplies the CSV decoding and parsing helpers. Each
 * readX function gets a row stream from its matching opener and passes it to collect, which drains
 * it into rows padded to one width and takes the first row as the titles. decodeText tries a BOM,
 * then strict UTF-8, then GB18030 through Qt or iconv. sheetNames picks the workbook kind by file
 * signature.
 */
#include "platform/spreadsheet/SheetReaders.h"

#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/XlsReader.h"
#include "platform/spreadsheet/ZipPackage.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>

namespace tabulon::spreadsheet {

namespace {

// Reads a whole sheet into rows padded to the width of its used range, refused when
// that range would be larger than kMaxSheetCells.
SheetError collect(const QString &path, std::unique_ptr<SheetStream> stream, const SheetError &opened, SheetData &out)
{
    // Cleared first, so every failure leaves out empty.
    out = SheetData{};
    // A null stream means opening failed; the opener's error is then the result.
    if (!stream)
        return opened;
    QList<QStringList> rows;
    qsizetype width = 0;
    qint64 lastRow = 0;
    SheetRow row;
    while (stream->next(row)) {
        width = std::max(width, row.cells.size());
        // The limit is the row number times the widest row so far, with a width of at least 1.
        // Example: row 1048576 at width 16 gives exactly kMaxSheetCells and passes, but a 17th
        // column is refused.
        if (row.number * qint64(std::max<qsizetype>(width, 1)) > kMaxSheetCells)
            return SheetError::make(SheetError::TooManyRows,
                                    QStringLiteral("电子表格“%1”的数据范围（%2行×%3列）太大，无法一次读入")
                                        .arg(path)
                                        .arg(row.number)
                                        .arg(width));
        // Fills gaps with empty rows, assuming row numbers rise from 1: a first row numbered 3
        // adds two empty rows. Trailing empty rows never arrive from the stream, so none are
        // added.
        while (lastRow + 1 < row.number) {
            rows.append(QStringList());
            ++lastRow;
        }
        rows.append(std::move(row.cells));
        lastRow = row.number;
    }
    // A stream error ends the read with out still empty.
    if (!stream->error().ok())
        return stream->error();
    // Earlier, shorter rows get empty cells up to the final width.
    for (QStringList &r : rows)
        r.resize(width);
    if (rows.isEmpty())
        return {};
    // The first row becomes the titles even when it is an empty padding row.
    out.titles = rows.takeFirst();
    out.rows = std::move(rows);
    return {};
}

} // namespace

SheetError readSheetFile(const QString &path, SheetData &out, const QString &sheetName)
{
    SheetError e;
    auto s = openSheetStream(path, e, sheetName);
    return collect(path, std::move(s), e, out);
}

SheetError readXls(const QString &path, SheetData &out, const QString &sheetName)
{
    SheetError e;
    auto s = openXlsStream(path, e, sheetName);
    return collect(path, std::move(s), e, out);
}

SheetError readXlsx(const QString &path, SheetData &out, const QString &sheetName)
{
    SheetError e;
    auto s = openXlsxStream(path, e, sheetName);
    return collect(path, std::move(s), e, out);
}

SheetError readCsv(const QString &path, SheetData &out, QChar separator)
{
    SheetError e;
    auto s = openCsvStream(path, e, separator);
    return collect(path, std::move(s), e, out);
}

QString decodeText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The UTF-16 decoder reads the BOM to choose the byte order.
        QStringDecoder dec(QStringDecoder::Utf16);
        return dec.decode(bytes);
    }
    {
        // Stateless, so hasError reports any invalid sequence, including a cut-off one at the end.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = utf8.decode(bytes);
        if (!utf8.hasError())
            return s;
    }
    QStringDecoder gb("GB18030");
    // Invalid when Qt has no GB18030 codec.
    if (gb.isValid())
        return gb.decode(bytes);
    // Qt built without ICU: iconv knows GB18030.
    iconv_t cd = iconv_open("UTF-16LE", "GB18030");
    if (cd == iconv_t(-1))
        return QString::fromLocal8Bit(bytes);
    QByteArray in = bytes;
    // Allows four output bytes, a surrogate pair, per input byte.
    QByteArray outBuf(bytes.size() * 4 + 16, Qt::Uninitialized);
    char *inp = in.data();
    size_t inLeft = size_t(in.size());
    char *outp = outBuf.data();
    size_t outLeft = size_t(outBuf.size());
    while (inLeft > 0) {
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            // Any failure with input left skips one byte and writes U+FFFD in little-endian order;
            // with no room left the loop stops.
            if (inLeft > 0 && outLeft >= 2) { // skip an undecodable byte
                ++inp;
                --inLeft;
                *outp++ = char(0xFD);
                *outp++ = char(0xFF);
                outLeft -= 2;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    // Two bytes per UTF-16 unit.
    const qsizetype produced = outBuf.size() - qsizetype(outLeft);
    return QString(reinterpret_cast<const QChar *>(outBuf.constData()), produced / 2);
}

QList<QStringList> parseCsv(const QString &text, QChar sep)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted field
    // True once the field has content or an opening quote, so a quote is only special at a field's
    // start.
    bool fieldStarted = false;
    const qsizetype n = text.size();
    auto endField = [&]() {
        row.append(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&]() {
        endField();
        rows.append(row);
        row.clear();
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote later in a field is literal, and characters after a closing quote are appended:
        // "ab"c yields abc.
        if (c == u'"' && !fieldStarted && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == sep) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endRow();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Ends a last line that has no line break; "a," there gives ["a", ""].
    if (fieldStarted || !field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

SheetError sheetNames(const QString &path, QStringList &names)
{
    names.clear();
    if (!QFileInfo::exists(path))
        return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(path));
    // Only content decides here: files that are neither OLE2 nor zip are not workbooks, whatever
    // their extension.
    if (ole::hasOleSignature(path))
        return xlsSheetNames(path, names);
    if (ole::hasZipSignature(path)) {
        ooxml::ZipPackage pkg;
        if (SheetError e = pkg.open(path))
            return e;
        ooxml::WorkbookInfo info;
        if (SheetError e = ooxml::readWorkbookInfo(pkg, path, info))
            return e;
        for (const auto &s : info.sheets)
            names.append(s.name);
        return {};
    }
    return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
}

} // namespace tabulon::spreadsheet
