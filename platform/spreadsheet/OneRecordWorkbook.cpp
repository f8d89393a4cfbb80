/*
 * Writes a title row and a list of records into the first sheet of an existing workbook and keeps
 * the rest of its content. writeRecordSheet chooses the path by file signature. OLE2 files go
 * through writeXlsRecords, which rebuilds the BIFF8 Workbook stream (globals, first sheet, other
 * sheets) and writes a copy of the compound document to a temporary file that FileTarget moves
 * over the original. Zip files go through writeXlsxRecords, which edits the first sheet's XML (and
 * the styles, calcChain, content types and workbook relationships when needed) and replaces those
 * parts in place with libzip. In both, rows 1..N of the first sheet are replaced by the new rows,
 * and later rows stay. Title cells keep the style of the old title cell in the same column, and
 * value cells get a cell style whose font has size 10.
 */
#include "platform/spreadsheet/OneRecordWorkbook.h"

#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/FileTarget.h"
#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <map>

namespace tabulon::spreadsheet {

namespace {

SheetError corruptError(const QString &path)
{
    return SheetError::make(SheetError::Corrupt, QStringLiteral("电子表格“%1”已损坏，无法改写").arg(path));
}

// The rows to write: names first, then the records; each row as long as the names.
QList<QStringList> rowsToWrite(const QStringList &names, const QList<QStringList> &records)
{
    QList<QStringList> rows;
    rows.append(names);
    for (const QStringList &r : records)
        rows.append(r);
    return rows;
}

// ====================================================================== .xlsx

QString columnName(qsizetype col)
{
    QString s;
    // Bijective base 26 on the 1-based column number. Col 0 gives A and 25 gives Z. Col 26 gives
    // AA: c=27 gives rem 0 (A), then c=1 gives A. Col 701 gives ZZ.
    qsizetype c = col + 1;
    while (c > 0) {
        const qsizetype rem = (c - 1) % 26;
        s.prepend(QChar(char16_t('A' + rem)));
        c = (c - 1) / 26;
    }
    return s;
}

// Splits a reference such as "AB12" into row 12 and column 28 (A=1, B=2: 1*26+2), both 1-based. It
// fails, leaving row and col unchanged, when there is no leading letter (so "$A$1" fails), when
// the rest is not a number, or when the row is below 1.
bool parseRef(const QString &ref, qsizetype &row, qsizetype &col)
{
    qsizetype i = 0, c = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    const qsizetype r = ref.mid(i).toLongLong(&ok);
    if (i == 0 || !ok || r < 1)
        return false;
    row = r;
    col = c;
    return true; // 1-based
}

// Escapes text for an element body. The four XML specials become entities. Control characters
// other than tab, LF and CR, and U+FFFE and U+FFFF, become the OOXML _xHHHH_ form with upper-case
// hex after a lower-case x, e.g. U+001B gives "_x001B_".
QString xmlText(const QString &s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const ushort u = c.unicode();
        if (u == '&')
            out += QLatin1String("&amp;");
        else if (u == '<')
            out += QLatin1String("&lt;");
        else if (u == '>')
            out += QLatin1String("&gt;");
        else if (u == '"')
            out += QLatin1String("&quot;");
        else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            out += QStringLiteral("_x%1_").arg(u, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
        else if (u == '_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_')
            out += QLatin1String("_x005F_"); // a literal "_xHHHH_" must not read as an escape
        else
            out += c;
    }
    return out;
}

// Looks up name="value" inside one start tag. The whitespace required before the name keeps "r"
// from matching the tail of another attribute name. Only double-quoted values match; the raw text
// between the quotes is returned with no entity decoding, or an empty string when the attribute is
// absent.
QString attr(const QString &tag, const QString &name)
{
    const QRegularExpression re(QStringLiteral("\\s%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
    const auto m = re.match(tag);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Finds the element <p:name ...> ... </p:name> (or self-closing) from `from`.
// Returns the start index and sets `end` (one past) and `tagEnd` (one past the start tag).
qsizetype findElement(const QString &xml, const QString &qname, qsizetype from, qsizetype &tagEnd, qsizetype &end)
{
    const QString open = QLatin1Char('<') + qname;
    qsizetype i = from;
    for (;;) {
        i = xml.indexOf(open, i);
        if (i < 0)
            return -1;
        const qsizetype after = i + open.size();
        // A match must be followed by >, / or whitespace, so a search for "<row" passes over
        // "<rowBreaks". A match at the very end of the text is passed over too.
        if (after < xml.size()) {
            const QChar n = xml.at(after);
            if (n == u'>' || n == u'/' || n.isSpace())
                break;
        }
        i = after;
    }
    const qsizetype gt = xml.indexOf(u'>', i);
    if (gt < 0)
        return -1;
    tagEnd = gt + 1;
    // A start tag ending in "/>" is self-closing, so end equals tagEnd; callers compare the two to
    // detect an empty element.
    if (xml.at(gt - 1) == u'/') {
        end = tagEnd;
        return i;
    }
    const QString close = QStringLiteral("</") + qname + QLatin1Char('>');
    // The first closing tag after the start tag is taken, with no nesting count. This matches only
    // elements that do not contain an element of the same name.
    const qsizetype c = xml.indexOf(close, tagEnd);
    if (c < 0)
        return -1;
    end = c + close.size();
    return i;
}

// Replaces an existing count="N" in a start tag. A tag without a count attribute comes back
// unchanged rather than gaining one.
QString setCountAttr(QString tag, int count)
{
    static const QRegularExpression re(QStringLiteral("\\scount\\s*=\\s*\"\\d*\""));
    const QString repl = QStringLiteral(" count=\"%1\"").arg(count);
    if (re.match(tag).hasMatch())
        tag.replace(re, repl);
    return tag;
}

// Finds (or adds to styles.xml) a cell style of font size 10; -1 when there is no styles part
// or it cannot be understood. `stylesXml` is changed when a style is added.
int size10Style(QString &stylesXml, bool &changed)
{
    changed = false;
    QList<double> fontSizes;
    struct Xf {
        int numFmt, font;
    };
    QList<Xf> xfs;
    {
        // The first pass reads, in document order, the size of each font inside fonts (11 when a
        // font has no sz) and the numFmtId and fontId of each xf inside cellXfs. The list
        // positions are the ids that xfs and cells refer to. An xf outside cellXfs is not counted.
        QXmlStreamReader r(stylesXml);
        bool inFonts = false, inFont = false, inCellXfs = false;
        while (!r.atEnd()) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::StartElement) {
                const auto n = r.name();
                if (n == QLatin1String("fonts"))
                    inFonts = true;
                else if (n == QLatin1String("font") && inFonts) {
                    inFont = true;
                    fontSizes.append(11);
                } else if (n == QLatin1String("sz") && inFont)
                    fontSizes.last() = r.attributes().value(QLatin1String("val")).toDouble();
                else if (n == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (n == QLatin1String("xf") && inCellXfs)
                    xfs.append({r.attributes().value(QLatin1String("numFmtId")).toInt(),
                                r.attributes().value(QLatin1String("fontId")).toInt()});
            } else if (t == QXmlStreamReader::EndElement) {
                const auto n = r.name();
                if (n == QLatin1String("fonts"))
                    inFonts = false;
                else if (n == QLatin1String("font"))
                    inFont = false;
                else if (n == QLatin1String("cellXfs"))
                    inCellXfs = false;
            }
        }
        if (r.hasError())
            return -1;
    }
    // An existing cell style qualifies when its number format is 0 or 49 and its font has size 10,
    // and the first such index wins. For example, xfs [(0,0),(49,1)] with font sizes [11,10] give
    // 1.
    for (qsizetype i = 0; i < xfs.size(); ++i) {
        const Xf &x = xfs.at(i);
        if ((x.numFmt == 0 || x.numFmt == 49) && x.font >= 0 && x.font < fontSizes.size()
            && fontSizes.at(x.font) == 10)
            return int(i);
    }
    // Append a font (a copy of font 0 with size 10) and a cell style using it.
    static const QRegularExpression prefixRe(QStringLiteral("<(\\w+:)?styleSheet[\\s>]"));
    // The namespace prefix found on styleSheet (such as "x:" or none) is used for every element
    // searched for and written.
    const auto pm = prefixRe.match(stylesXml);
    const QString p = pm.hasMatch() ? pm.captured(1) : QString();
    qsizetype fontsTagEnd, fontsEnd, cellXfsTagEnd, cellXfsEnd;
    const qsizetype fonts = findElement(stylesXml, p + QStringLiteral("fonts"), 0, fontsTagEnd, fontsEnd);
    // A self-closing fonts element has no font to copy, so no style is made.
    if (fonts < 0 || fontsEnd == fontsTagEnd)
        return -1;
    qsizetype f0TagEnd, f0End;
    const qsizetype f0 = findElement(stylesXml, p + QStringLiteral("font"), fontsTagEnd, f0TagEnd, f0End);
    // A first font beyond fontsEnd lies outside the fonts element, so the part is not understood.
    if (f0 < 0 || f0 > fontsEnd)
        return -1;
    QString font = stylesXml.mid(f0, f0End - f0);
    static const QRegularExpression szRe(QStringLiteral("<(\\w+:)?sz\\s+val\\s*=\\s*\"[^\"]*\"\\s*/>"));
    const QString sz = QStringLiteral("<%1sz val=\"10\"/>").arg(p);
    // The copy of font 0 gets size 10 in one of three ways. Its sz is replaced; or a self-closing
    // font becomes a font element holding only the sz; or else the sz is inserted right after its
    // start tag.
    if (szRe.match(font).hasMatch()) {
        font.replace(szRe, sz);
    } else if (font.endsWith(QLatin1String("/>"))) {
        font = QStringLiteral("<%1font>%2</%1font>").arg(p, sz);
    } else {
        font.insert(f0TagEnd - f0, sz);
    }
    // The new font and xf take the next free ids, which are the counts read in the first pass. For
    // example, 3 fonts and 20 cell xfs give fontId 3 and style 20, and the count attributes become
    // 4 and 21.
    const int newFont = int(fontSizes.size());
    const int newXf = int(xfs.size());
    const QString xf = QStringLiteral("<%1xf numFmtId=\"0\" fontId=\"%2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>")
                           .arg(p)
                           .arg(newFont);
    // cellXfs comes after fonts: edit it first so that the fonts offsets stay valid.
    const qsizetype cellXfs = findElement(stylesXml, p + QStringLiteral("cellXfs"), fontsEnd, cellXfsTagEnd, cellXfsEnd);
    if (cellXfs < 0 || cellXfsEnd == cellXfsTagEnd)
        return -1;
    const QString closeXfs = QStringLiteral("</%1cellXfs>").arg(p);
    // The new xf is inserted before the start tag is rewritten, because the count rewrite can
    // change the tag's length and so move cellXfsEnd; the fonts edits below follow the same order.
    stylesXml.insert(cellXfsEnd - closeXfs.size(), xf);
    stylesXml.replace(cellXfs, cellXfsTagEnd - cellXfs, setCountAttr(stylesXml.mid(cellXfs, cellXfsTagEnd - cellXfs), newXf + 1));
    const QString closeFonts = QStringLiteral("</%1fonts>").arg(p);
    stylesXml.insert(fontsEnd - closeFonts.size(), font);
    stylesXml.replace(fonts, fontsTagEnd - fonts, setCountAttr(stylesXml.mid(fonts, fontsTagEnd - fonts), newFont + 1));
    changed = true;
    return newXf;
}

// Result of rewriteSheetXml: the new worksheet XML, and whether any replaced row held a formula,
// which makes the caller remove the calculation chain.
struct SheetRewrite {
    QString xml;
    bool removedFormula = false;
};

// Replaces rows 1..rows.size() of sheetData with the given rows and keeps every other row element
// exactly as it stood. Title cells take the s of the old cell in the same column; value cells take
// valueStyle when it is above 0. The dimension ref is widened to cover the new cells. A sheet
// without a sheetData element counts as corrupt.
SheetError rewriteSheetXml(const QString &path, const QString &sheetXml, const QList<QStringList> &rows,
                           int valueStyle, SheetRewrite &out)
{
    static const QRegularExpression sdRe(QStringLiteral("<(\\w+:)?sheetData[\\s/>]"));
    const auto m = sdRe.match(sheetXml);
    if (!m.hasMatch())
        return corruptError(path);
    const QString p = m.captured(1);
    qsizetype sdTagEnd, sdEnd;
    const qsizetype sd = findElement(sheetXml, p + QStringLiteral("sheetData"), m.capturedStart(), sdTagEnd, sdEnd);
    if (sd < 0)
        return corruptError(path);
    // A self-closing sheetData has no content; its start tag is reopened below so that rows can be
    // placed inside.
    const bool selfClosing = sdEnd == sdTagEnd;
    const QString closeSd = QStringLiteral("</%1sheetData>").arg(p);
    const QString content = selfClosing ? QString() : sheetXml.mid(sdTagEnd, sdEnd - closeSd.size() - sdTagEnd);

    const qsizetype written = rows.size(); // rows 1..written are replaced
    // Keyed by row number, so kept rows and new rows come out in ascending order wherever they
    // stood. A later row with the same number replaces an earlier one.
    std::map<qsizetype, QString> outRows;
    QHash<qsizetype, QString> titleStyles; // column (1-based) → s of the old title cell
    qsizetype pos = 0, lastRow = 0;
    const QString rowName = p + QStringLiteral("row");
    const QString cellName = p + QStringLiteral("c");
    for (;;) {
        qsizetype tagEnd, end;
        const qsizetype start = findElement(content, rowName, pos, tagEnd, end);
        if (start < 0)
            break;
        const QString tag = content.mid(start, tagEnd - start);
        bool ok = false;
        // A row without a usable r attribute is taken as the one after the previous row; for
        // example, after r="4" it counts as row 5.
        qsizetype r = attr(tag, QStringLiteral("r")).toLongLong(&ok);
        if (!ok)
            r = lastRow + 1;
        lastRow = r;
        const QString rowXml = content.mid(start, end - start);
        // A row in the replaced range is dropped; any formula cell in it (<f> or <f ...>) is
        // noted, and for row 1 the style of each old cell is kept by column. Rows outside the
        // range are kept verbatim.
        if (r >= 1 && r <= written) {
            if (rowXml.contains(QLatin1Char('<') + p + QStringLiteral("f>"))
                || rowXml.contains(QLatin1Char('<') + p + QStringLiteral("f ")))
                out.removedFormula = true;
            if (r == 1) {
                qsizetype cpos = 0, cTagEnd, cEnd, col = 0;
                qsizetype cs;
                while ((cs = findElement(rowXml, cellName, cpos, cTagEnd, cEnd)) >= 0) {
                    const QString ctag = rowXml.mid(cs, cTagEnd - cs);
                    qsizetype rr = 0, cc = 0;
                    // A cell without a parseable r is taken to follow the previous cell; for
                    // example, an unlabelled cell after A1 counts as column 2.
                    if (parseRef(attr(ctag, QStringLiteral("r")), rr, cc))
                        col = cc;
                    else
                        ++col;
                    const QString s = attr(ctag, QStringLiteral("s"));
                    if (!s.isEmpty())
                        titleStyles.insert(col, s);
                    cpos = cEnd;
                }
            }
        } else {
            outRows[r] = rowXml;
        }
        pos = end;
    }
    qsizetype maxCol = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        const qsizetype rowNo = r + 1;
        QString x = QStringLiteral("<%1row r=\"%2\">").arg(p).arg(rowNo);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QString &text = cells.at(c);
            // An empty text writes no cell, so a row of only empty texts becomes an empty row
            // element. maxCol counts only the cells written.
            if (text.isEmpty())
                continue;
            maxCol = std::max(maxCol, c + 1);
            QString style;
            if (r == 0) {
                if (titleStyles.contains(c + 1))
                    style = QStringLiteral(" s=\"%1\"").arg(titleStyles.value(c + 1));
            } else if (valueStyle > 0) {
                style = QStringLiteral(" s=\"%1\"").arg(valueStyle);
            }
            // Leading or trailing whitespace, or a line feed, needs xml:space="preserve" so that a
            // reader keeps it as written.
            const bool preserve = text.trimmed() != text || text.contains(u'\n');
            // Every value is written as an inline string, so the shared strings part is never
            // touched, and number-like texts stay text cells.
            x += QStringLiteral("<%1c r=\"%2%3\"%4 t=\"inlineStr\"><%1is><%1t%5>%6</%1t></%1is></%1c>")
                     .arg(p, columnName(c))
                     .arg(rowNo)
                     .arg(style, preserve ? QStringLiteral(" xml:space=\"preserve\"") : QString(), xmlText(text));
        }
        x += QStringLiteral("</%1row>").arg(p);
        outRows[rowNo] = x;
    }
    QString newContent;
    for (const auto &kv : outRows)
        newContent += kv.second;
    QString sdOpen = sheetXml.mid(sd, sdTagEnd - sd);
    if (selfClosing) {
        sdOpen.chop(2);
        sdOpen = sdOpen.trimmed() + QLatin1Char('>');
    }
    // Everything outside sheetData is kept character for character; only its content is swapped.
    QString result = sheetXml.left(sd) + sdOpen + newContent + closeSd + sheetXml.mid(sdEnd);

    // The used range covers the new cells.
    static const QRegularExpression dimRe(QStringLiteral("(<(\\w+:)?dimension\\s+ref\\s*=\\s*\")([^\"]*)(\")"));
    const auto dm = dimRe.match(result);
    // The range becomes the union of the old range and the block from A1 to (widest column, last
    // written row). An old single-cell ref with no kept rows, as in an empty sheet, is replaced
    // outright. For example, old "A1:D20" with 5 rows at most 3 cells wide stays "A1:D20", while
    // old "A1" with nothing kept becomes "A1:C5". An unparseable old ref also gives the new block
    // alone.
    if (dm.hasMatch() && maxCol > 0) {
        const QStringList parts = dm.captured(3).split(QLatin1Char(':'));
        qsizetype r1 = 1, c1 = 1, r2 = written, c2 = maxCol;
        qsizetype ar, ac;
        if (!parts.isEmpty() && parseRef(parts.at(0), ar, ac)) {
            qsizetype br = ar, bc = ac;
            if (parts.size() > 1)
                parseRef(parts.at(1), br, bc);
            const bool emptyOld = parts.size() == 1 && outRows.size() == size_t(rows.size());
            if (!emptyOld) {
                r1 = std::min<qsizetype>(ar, 1);
                c1 = std::min<qsizetype>(ac, 1);
                r2 = std::max(br, written);
                c2 = std::max(bc, maxCol);
            }
        }
        const QString ref = QStringLiteral("%1%2:%3%4").arg(columnName(c1 - 1)).arg(r1).arg(columnName(c2 - 1)).arg(r2);
        result.replace(dm.capturedStart(3), dm.capturedLength(3), ref);
    }
    out.xml = result;
    return {};
}

SheetError zipFailure(zip_t *za, const QString &path)
{
    const QString reason = QString::fromUtf8(zip_strerror(za));
    return SheetError::make(SheetError::WriteFailed, writeFailedMessage(path, reason));
}

// Reads the needed parts through ZipPackage, which is closed at the end of the block before libzip
// opens the same file. It then patches styles and the first sheet in memory and replaces only the
// parts that changed. zip_discard on any failure leaves the original archive as it was.
SheetError writeXlsxRecords(const QString &path, const QList<QStringList> &rows)
{
    QString sheetPart, stylesPart, calcChainPart, relsPart;
    QString sheetXml, stylesXml, contentTypes, relsXml;
    {
        ooxml::ZipPackage pkg;
        if (SheetError e = pkg.open(path))
            return e;
        ooxml::WorkbookInfo info;
        if (SheetError e = ooxml::readWorkbookInfo(pkg, path, info))
            return e;
        if (info.sheets.isEmpty())
            return SheetError::make(SheetError::NoSuchSheet, QStringLiteral("电子表格“%1”中没有工作表").arg(path));
        // Only the first sheet listed in the workbook is written.
        sheetPart = info.sheets.first().part;
        QByteArray bytes;
        if (sheetPart.isEmpty() || !pkg.read(sheetPart, bytes))
            return corruptError(path);
        sheetXml = QString::fromUtf8(bytes);
        stylesPart = info.stylesPart;
        // A styles part that is named but cannot be read is treated as absent, so value cells get
        // no style.
        if (!stylesPart.isEmpty() && pkg.read(stylesPart, bytes))
            stylesXml = QString::fromUtf8(bytes);
        else
            stylesPart.clear();
        calcChainPart = pkg.contains(info.calcChainPart) ? info.calcChainPart : QString();
        relsPart = info.workbookRelsPart;
        if (pkg.read(QStringLiteral("[Content_Types].xml"), bytes))
            contentTypes = QString::fromUtf8(bytes);
        if (pkg.read(relsPart, bytes))
            relsXml = QString::fromUtf8(bytes);
    }
    bool stylesChanged = false;
    // -1 (no styles part, or one that cannot be parsed or extended) leaves value cells without an
    // s attribute.
    const int valueStyle = stylesPart.isEmpty() ? -1 : size10Style(stylesXml, stylesChanged);
    SheetRewrite rewrite;
    if (SheetError e = rewriteSheetXml(path, sheetXml, rows, valueStyle, rewrite))
        return e;

    // Replace the parts in place: libzip writes the new archive beside the old one,
    // copying the stored data of the parts left alone, and renames it over the old.
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &err);
    if (!za)
        return SheetError::make(SheetError::CannotCreate,
                                cannotCreateMessage(path, QStringLiteral("无法打开压缩包(%1)").arg(err)));
    QList<QByteArray> keep; // buffers must live until zip_close
    // Replaces an existing entry only: a part missing from the archive makes the lambda return
    // false and fails the whole write. The buffer source is created with freep 0 and does not take
    // the bytes, which is why they stay in keep.
    auto replacePart = [&](const QString &part, const QString &text) -> bool {
        const zip_int64_t idx = zip_name_locate(za, part.toUtf8().constData(), 0);
        if (idx < 0)
            return false;
        keep.append(text.toUtf8());
        zip_source_t *src = zip_source_buffer(za, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        if (!src)
            return false;
        if (zip_file_replace(za, zip_uint64_t(idx), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            return false;
        }
        return true;
    };
    bool ok = replacePart(sheetPart, rewrite.xml);
    if (ok && stylesChanged)
        ok = replacePart(stylesPart, stylesXml);
    if (ok && rewrite.removedFormula && !calcChainPart.isEmpty()) {
        // Excel rebuilds a missing calculation chain; a stale one makes it report damage.
        const zip_int64_t idx = zip_name_locate(za, calcChainPart.toUtf8().constData(), 0);
        ok = idx >= 0 && zip_delete(za, zip_uint64_t(idx)) == 0;
        // The content-types Override and the workbook relationship for calcChain are removed as
        // well, so nothing refers to the deleted part.
        const QRegularExpression ovr(QStringLiteral("<(\\w+:)?Override[^>]*PartName=\"/%1\"[^>]*/>")
                                         .arg(QRegularExpression::escape(calcChainPart)));
        contentTypes.remove(ovr);
        const QRegularExpression rel(QStringLiteral("<(\\w+:)?Relationship[^>]*/calcChain\"[^>]*/>"));
        relsXml.remove(rel);
        if (ok)
            ok = replacePart(QStringLiteral("[Content_Types].xml"), contentTypes) && replacePart(relsPart, relsXml);
    }
    if (!ok) {
        const SheetError e = zipFailure(za, path);
        zip_discard(za);
        return e;
    }
    // zip_close is where libzip writes the new archive. Its failure is reported like any other,
    // and the archive is discarded.
    if (zip_close(za) < 0) {
        const SheetError e = zipFailure(za, path);
        zip_discard(za);
        return e;
    }
    return {};
}

// ====================================================================== .xls

using namespace biff;

// The cell record types. Callers read row at byte 0, column at 2 and XF at 4 from each, and only
// after checking that the data holds at least 6 bytes.
bool isCellRecord(quint16 t)
{
    switch (t) {
    case rtNumber: case rtLabelSST: case rtLabel: case rtRK: case rtMulRK: case rtBlank:
    case rtMulBlank: case rtBoolErr: case rtFormula: case rtRString:
        return true;
    default:
        return false;
    }
}

// The records of a substream from its BOF to its EOF (embedded BOF/EOF pairs included).
bool readSubstream(const QByteArray &stream, qsizetype start, QList<Record> &out)
{
    qsizetype pos = start;
    int depth = 0;
    // depth counts BOF/EOF nesting, such as a chart embedded in a sheet; the EOF that brings depth
    // back to 0 ends the substream. Running out of data, or a first record that is not a BOF,
    // gives false.
    while (pos + 4 <= stream.size()) {
        Record r;
        if (!readRecord(stream, pos, r))
            return false;
        if (out.isEmpty() && r.type != rtBOF)
            return false;
        out.append(r);
        if (r.type == rtBOF)
            ++depth;
        else if (r.type == rtEOF && --depth == 0)
            return true;
    }
    return false;
}

QByteArray recordBytes(const Record &r)
{
    QByteArray b;
    putRecord(b, r.type, r.data);
    return b;
}

// Input of rewriteFirstSheet: the rows, the shared string index of each text, and the XF used for
// value cells, which the caller sets.
struct XlsPlan {
    QList<QStringList> rows;
    QList<QList<qint64>> sstIndex; // per row and column: index in the SST, -1 for an empty cell
    quint16 valueXf = 15;
};

// Produces the first sheet's substream with rows 0..written-1 replaced by LABELSST cells. A first
// pass over the sheet's own level (depth 1, skipping embedded substreams) gathers the title XFs
// and picks where the cells go. A second pass copies the records, dropping the old cells of the
// replaced rows and the INDEX and DBCELL records, and patching ROW and DIMENSIONS.
SheetError rewriteFirstSheet(const QString &path, const QList<Record> &recs, const XlsPlan &plan, QByteArray &out)
{
    const quint32 written = quint32(plan.rows.size());
    qsizetype width = 0;
    for (const QStringList &r : plan.rows)
        width = std::max(width, r.size());
    // Old title styles, and where the new cells go.
    QHash<quint16, quint16> titleXf;
    qsizetype insertAt = -1, lastCellTable = -1, dimensionsAt = -1;
    int depth = 0;
    for (qsizetype i = 0; i < recs.size(); ++i) {
        const Record &r = recs.at(i);
        if (r.type == rtBOF) {
            ++depth;
            continue;
        }
        if (r.type == rtEOF) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;
        if (r.type == rtDimensions)
            dimensionsAt = i;
        const bool cell = isCellRecord(r.type) && r.data.size() >= 6;
        if (cell || r.type == rtRow || r.type == rtDBCell || r.type == rtString || r.type == rtShrFmla
            || r.type == rtArray || r.type == rtTable)
            lastCellTable = i;
        if (!cell)
            continue;
        const quint16 row = getU16(r.data.constData());
        // New cells go before the first cell of a kept row. When no such cell exists, they go
        // after the last cell-table record, or else right after DIMENSIONS.
        if (row >= written) {
            if (insertAt < 0)
                insertAt = i;
            continue;
        }
        // Title XFs are keyed by column. A MULRK run (6 bytes per cell) or a MULBLANK run (2 bytes
        // per cell) gives one XF per column; for example, MULBLANK data of 12 bytes starting at
        // column 2 gives (12-6)/2 = 3 columns: 2, 3 and 4.
        if (row == 0) {
            if (r.type == rtMulRK || r.type == rtMulBlank) {
                const quint16 first = getU16(r.data.constData() + 2);
                const int step = r.type == rtMulRK ? 6 : 2;
                const int n = (int(r.data.size()) - 6) / step;
                for (int k = 0; k < n; ++k)
                    titleXf.insert(quint16(first + k), getU16(r.data.constData() + 4 + k * step));
            } else {
                titleXf.insert(getU16(r.data.constData() + 2), getU16(r.data.constData() + 4));
            }
        }
    }
    if (insertAt < 0)
        insertAt = lastCellTable >= 0 ? lastCellTable + 1 : dimensionsAt + 1;
    // An insertAt of 0 would put the cells before the BOF; that case, and the case with neither
    // cells nor DIMENSIONS (-1+1), count as corrupt.
    if (insertAt <= 0)
        return corruptError(path);

    QByteArray cells;
    for (quint32 r = 0; r < written; ++r) {
        // Columns from kMaxColumns on are left out, and an index of -1 (empty text) writes no
        // cell. A title column without an old cell gets XF 15.
        for (qsizetype c = 0; c < plan.rows.at(r).size() && c < qsizetype(kMaxColumns); ++c) {
            const qint64 idx = plan.sstIndex.at(r).at(c);
            if (idx < 0)
                continue;
            QByteArray b;
            putU16(b, quint16(r));
            putU16(b, quint16(c));
            putU16(b, r == 0 ? titleXf.value(quint16(c), 15) : plan.valueXf);
            putU32(b, quint32(idx));
            putRecord(cells, rtLabelSST, b);
        }
    }

    depth = 0;
    bool dropNextString = false;
    for (qsizetype i = 0; i < recs.size(); ++i) {
        // All new cells are emitted in row order at insertAt, ahead of the record that stood
        // there.
        if (i == insertAt)
            out.append(cells);
        Record r = recs.at(i);
        if (r.type == rtBOF)
            ++depth;
        else if (r.type == rtEOF)
            --depth;
        // Records below the sheet's own level, and every BOF, pass through unchanged.
        if (depth != 1 || r.type == rtBOF) {
            out.append(recordBytes(r));
            continue;
        }
        if (r.type == rtIndex || r.type == rtDBCell)
            continue; // reading aids whose offsets would be stale
        // After a dropped FORMULA, a STRING record holds its cached text and is dropped with it. A
        // shared, array or table formula record in that place refuses the rewrite.
        if (dropNextString) {
            if (r.type == rtString) {
                dropNextString = false;
                continue;
            }
            if (r.type == rtShrFmla || r.type == rtArray || r.type == rtTable)
                return SheetError::make(SheetError::Unsupported,
                                        QStringLiteral("电子表格“%1”第一个工作表的前%2行含有共享公式或数组公式，无法改写")
                                            .arg(path)
                                            .arg(written));
            dropNextString = false;
        }
        if (isCellRecord(r.type) && r.data.size() >= 6 && getU16(r.data.constData()) < written) {
            dropNextString = r.type == rtFormula;
            continue;
        }
        // The ROW records of replaced rows are kept, with their column span set to run from 0 to
        // the new row's length.
        if (r.type == rtRow && r.data.size() >= 6 && getU16(r.data.constData()) < written) {
            const quint16 row = getU16(r.data.constData());
            setU16(r.data, 2, 0);
            setU16(r.data, 4, quint16(plan.rows.at(row).size()));
        } else if (r.type == rtDimensions && r.data.size() >= 12) {
            const quint32 rwMac = getU32(r.data.constData() + 4);
            const quint16 colMac = getU16(r.data.constData() + 10);
            const bool empty = rwMac == 0;
            setU32(r.data, 0, 0);
            setU32(r.data, 4, empty ? written : std::max(rwMac, written));
            setU16(r.data, 8, 0);
            setU16(r.data, 10, empty ? quint16(width) : std::max(colMac, quint16(width)));
        }
        out.append(recordBytes(r));
    }
    return {};
}

// Rebuilds the Workbook stream. The globals gain the new strings and possibly a new font and XF;
// the first sheet is rewritten; the other sheets are copied with their INDEX offsets moved. The
// BOUNDSHEET offsets are found by building the globals twice. The new stream goes into a copy of
// the compound document in a temporary file, which is then committed over path.
SheetError writeXlsRecords(const QString &path, const QList<QStringList> &rows)
{
    QByteArray stream;
    bool found = false;
    if (SheetError e = ole::readStream(path, QStringLiteral("Workbook"), stream, &found))
        return e;
    if (!found) {
        QByteArray book;
        bool bookFound = false;
        // A Book stream without a Workbook stream marks an older layout, which is reported as
        // unsupported rather than as a non-workbook.
        ole::readStream(path, QStringLiteral("Book"), book, &bookFound);
        if (bookFound)
            return SheetError::make(SheetError::Unsupported,
                                    QStringLiteral("电子表格“%1”是Excel 5.0/95格式，无法改写，请另存为Excel 97-2003格式").arg(path));
        return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(path));
    }
    QList<Record> globals;
    qsizetype globalsEnd = 0;
    if (!splitRecords(stream, 0, globals, true, &globalsEnd) || globals.isEmpty() || globals.first().type != rtBOF
        || globals.first().data.size() < 4)
        return corruptError(path);
    // The first BOF must carry 0x0600 and 0x0005; any other pair is refused.
    if (getU16(globals.first().data.constData()) != 0x0600 || getU16(globals.first().data.constData() + 2) != 0x0005)
        return SheetError::make(SheetError::Unsupported,
                                QStringLiteral("电子表格“%1”不是Excel 97-2003格式，无法改写").arg(path));

    QList<qsizetype> boundSheets, fonts, xfs;
    qsizetype sst = -1, sstLast = -1, extSst = -1;
    // One pass records where the BOUNDSHEET, FONT, XF, SST and EXTSST records sit; a FILEPASS
    // record stops the rewrite.
    for (qsizetype i = 0; i < globals.size(); ++i) {
        const Record &r = globals.at(i);
        switch (r.type) {
        case rtFilePass:
            return SheetError::make(SheetError::Unsupported, QStringLiteral("电子表格“%1”有密码保护，无法改写").arg(path));
        case rtBoundSheet:
            if (r.data.size() < 8)
                return corruptError(path);
            boundSheets.append(i);
            break;
        case rtFont:
            fonts.append(i);
            break;
        case rtXF:
            xfs.append(i);
            break;
        case rtSST:
            sst = sstLast = i;
            break;
        case rtContinue:
            // A CONTINUE counts as part of the SST only when it directly follows the SST or the
            // SST's previous CONTINUE.
            if (sstLast == i - 1 && sst >= 0)
                sstLast = i;
            break;
        case rtExtSST:
            extSst = i;
            break;
        default:
            break;
        }
    }
    if (boundSheets.isEmpty())
        return SheetError::make(SheetError::NoSuchSheet, QStringLiteral("电子表格“%1”中没有工作表").arg(path));
    const Record &first = globals.at(boundSheets.first());
    // Byte 5 of BOUNDSHEET is tested: the first listed sheet must have 0 there.
    if (quint8(first.data.at(5)) != 0)
        return SheetError::make(SheetError::Unsupported, QStringLiteral("电子表格“%1”的第一个工作表不是普通工作表").arg(path));

    // Substreams, in stream order.
    struct Sub {
        qsizetype boundSheet; // index in globals
        qsizetype start;
        QList<Record> recs;
    };
    QList<Sub> subs;
    for (qsizetype b : boundSheets) {
        Sub s;
        s.boundSheet = b;
        // Each BOUNDSHEET begins with the absolute stream offset of its substream's BOF.
        s.start = qsizetype(getU32(globals.at(b).data.constData()));
        if (!readSubstream(stream, s.start, s.recs))
            return corruptError(path);
        subs.append(s);
    }
    // Sorted by offset, since sheets may be stored in a different order from the one listed; the
    // rebuilt stream lays them out in this order.
    std::sort(subs.begin(), subs.end(), [](const Sub &a, const Sub &b) { return a.start < b.start; });

    // A cell style of font size 10: an existing one, or a new font and XF.
    auto fontRecord = [&](quint16 ifnt) -> const Record * {
        // Font ids skip 4: ids 0..3 are list positions 0..3, id 5 is position 4, and id 6 is
        // position 5.
        const qsizetype k = ifnt < 4 ? ifnt : ifnt - 1;
        return k >= 0 && k < fonts.size() ? &globals.at(fonts.at(k)) : nullptr;
    };
    XlsPlan plan;
    plan.rows = rows;
    qint64 valueXf = -1;
    for (qsizetype i = 0; i < xfs.size(); ++i) {
        const QByteArray &d = globals.at(xfs.at(i)).data;
        if (d.size() < 6)
            continue;
        const quint16 ifnt = getU16(d.constData()), ifmt = getU16(d.constData() + 2), flags = getU16(d.constData() + 4);
        const Record *f = fontRecord(ifnt);
        // A cell XF (bit 0x0004 of the flags clear) with format 0 or 49 qualifies when its font
        // height is 200 twips, which is 10 points.
        if (!(flags & 0x0004) && (ifmt == 0 || ifmt == 49) && f && f->data.size() >= 2 && getU16(f->data.constData()) == 200) {
            valueXf = i;
            break;
        }
    }
    QByteArray newFont, newXf;
    if (valueXf < 0) {
        // A new style needs font 0 to copy and XF 15 as its template, so at least 16 XFs are
        // required.
        if (fonts.isEmpty() || xfs.size() <= 15)
            return corruptError(path);
        Record f0 = globals.at(fonts.first());
        setU16(f0.data, 0, 200);
        newFont = recordBytes(f0);
        // The new font's id skips 4 the same way: with 5 fonts listed it gets id 6, with 3 it gets
        // id 3.
        const quint16 newFontIndex = quint16(fonts.size() >= 4 ? fonts.size() + 1 : fonts.size());
        Record xf = globals.at(xfs.at(15));
        if (xf.data.size() < 10)
            return corruptError(path);
        setU16(xf.data, 0, newFontIndex);
        setU16(xf.data, 4, quint16(getU16(xf.data.constData() + 4) & 0x0003)); // cell XF, parent style 0
        xf.data[9] = char(quint8(xf.data.at(9)) | 0x08);
        newXf = recordBytes(xf);
        // The new XF is inserted after the last existing XF, so its index is the old XF count.
        valueXf = xfs.size();
    }
    plan.valueXf = quint16(valueXf);

    // New strings go after the existing shared strings.
    quint32 oldTotal = 0, oldUnique = 0;
    if (sst >= 0) {
        if (globals.at(sst).data.size() < 8)
            return corruptError(path);
        oldTotal = getU32(globals.at(sst).data.constData());
        oldUnique = getU32(globals.at(sst).data.constData() + 4);
    }
    QStringList newStrings;
    QHash<QString, qint64> newIndex;
    quint32 refs = 0;
    for (const QStringList &r : rows) {
        QList<qint64> idx;
        for (qsizetype c = 0; c < r.size(); ++c) {
            // Texts are cut to kMaxStringChars. Equal texts share one new entry, numbered after
            // the old unique strings, and refs counts every cell written. For example, 50 old
            // strings and rows ["Name","Age"], ["Ann","Name"] give indexes 50, 51, 52, 50 and refs
            // 4.
            QString t = r.at(c).left(kMaxStringChars);
            if (t.isEmpty() || c >= qsizetype(kMaxColumns)) {
                idx.append(-1);
                continue;
            }
            ++refs;
            auto it = newIndex.constFind(t);
            if (it == newIndex.constEnd()) {
                it = newIndex.insert(t, qint64(oldUnique) + newStrings.size());
                newStrings.append(t);
            }
            idx.append(it.value());
        }
        plan.sstIndex.append(idx);
    }
    // An empty table (no strings yet, as in the blank template) is written anew, so
    // that its first string starts in the SST record itself, as Excel writes it.
    const bool replaceSst = sst >= 0 && oldUnique == 0 && sstLast == sst && !newStrings.isEmpty();
    QByteArray stringRecords;
    if (!newStrings.isEmpty()) {
        // Strings added to an existing SST go into CONTINUE records after its last record.
        // Otherwise a fresh SST record carries them, its header giving the total references and
        // the unique count.
        if (sst >= 0 && !replaceSst) {
            appendSstStrings(stringRecords, newStrings, rtContinue, QByteArray());
        } else {
            QByteArray prefix;
            putU32(prefix, oldTotal + refs);
            putU32(prefix, quint32(newStrings.size()));
            appendSstStrings(stringRecords, newStrings, rtSST, prefix);
        }
    }

    // The first sheet anew; the others record for record.
    const qsizetype firstSubIndex = std::find_if(subs.begin(), subs.end(), [&](const Sub &s) {
                                        return s.boundSheet == boundSheets.first();
                                    }) - subs.begin();
    QList<QByteArray> subBytes(subs.size());
    if (SheetError e = rewriteFirstSheet(path, subs.at(firstSubIndex).recs, plan, subBytes[firstSubIndex]))
        return e;

    // Builds the globals with the given BOUNDSHEET offsets. It runs once with zeros only to learn
    // its size, which the offsets do not change, and then again with the real ones. It also shifts
    // the EXTSST offsets by how far the SST moved, puts the new font and XF after the last
    // existing ones, and places the strings for each SST case.
    auto buildGlobals = [&](const QHash<qsizetype, quint32> &sheetPos) {
        QByteArray out;
        qint64 sstShift = 0;
        const bool insertSstBeforeExt = sst < 0 && !stringRecords.isEmpty();
        for (qsizetype i = 0; i < globals.size(); ++i) {
            Record r = globals.at(i);
            // With no SST at all, the new one goes before EXTSST, or before the globals' EOF when
            // there is no EXTSST.
            if (insertSstBeforeExt && (i == extSst || (extSst < 0 && r.type == rtEOF)))
                out.append(stringRecords);
            if (i == sst && replaceSst) {
                sstShift = qint64(out.size()) - qint64(r.offset);
                out.append(stringRecords);
                continue;
            }
            if (i == sst) {
                sstShift = qint64(out.size()) - qint64(r.offset);
                setU32(r.data, 0, oldTotal + refs);
                setU32(r.data, 4, oldUnique + quint32(newStrings.size()));
            } else if (r.type == rtBoundSheet) {
                setU32(r.data, 0, sheetPos.value(i));
            } else if (i == extSst && sst >= 0) {
                // After its 2-byte header, EXTSST holds 8-byte entries, each beginning with an
                // absolute stream offset that is moved by sstShift.
                for (qsizetype at = 2; at + 8 <= r.data.size(); at += 8)
                    setU32(r.data, at, quint32(qint64(getU32(r.data.constData() + at)) + sstShift));
            }
            out.append(recordBytes(r));
            if (!newFont.isEmpty() && i == fonts.last())
                out.append(newFont);
            if (!newXf.isEmpty() && i == xfs.last())
                out.append(newXf);
            if (sst >= 0 && i == sstLast && !replaceSst)
                out.append(stringRecords);
        }
        return out;
    };
    QHash<qsizetype, quint32> positions;
    for (const Sub &s : subs)
        positions.insert(s.boundSheet, 0);
    // The size of the globals fixes where the first substream starts; each substream then follows
    // the one before it.
    const qsizetype globalsSize = buildGlobals(positions).size();
    qsizetype pos = globalsSize;
    for (qsizetype k = 0; k < subs.size(); ++k) {
        const Sub &s = subs.at(k);
        positions.insert(s.boundSheet, quint32(pos));
        if (k != firstSubIndex) {
            // Copied record for record; INDEX holds absolute stream positions.
            const qint64 delta = qint64(pos) - qint64(s.start);
            QByteArray bytes;
            int depth = 0;
            for (Record r : s.recs) {
                if (r.type == rtBOF)
                    ++depth;
                else if (r.type == rtEOF)
                    --depth;
                // INDEX offsets from byte 12 on move by delta, and zero entries stay zero. For
                // example, a sheet moved from 9000 to 9200 has a DBCELL offset of 9500 become
                // 9700.
                if (r.type == rtIndex && depth == 1 && delta != 0 && r.data.size() >= 16) {
                    for (qsizetype at = 12; at + 4 <= r.data.size(); at += 4) {
                        const quint32 v = getU32(r.data.constData() + at);
                        if (v != 0)
                            setU32(r.data, at, quint32(qint64(v) + delta));
                    }
                }
                bytes.append(recordBytes(r));
            }
            subBytes[k] = bytes;
        }
        pos += subBytes.at(k).size();
    }
    QByteArray result = buildGlobals(positions);
    for (const QByteArray &b : subBytes)
        result.append(b);
    if (result.size() < 4096)
        result.append(QByteArray(4096 - result.size(), '\0'));

    FileTarget target(path);
    if (SheetError e = target.prepare())
        return e;
    // The original file is still the source while the copy goes to the temporary name. Error texts
    // name the temporary path, so it is swapped back for path.
    if (SheetError e = ole::copyWithStream(path, target.tempPath(), QStringLiteral("Workbook"), result)) {
        e.message.replace(target.tempPath(), path);
        return e;
    }
    return target.commit();
}

} // namespace

// The file must exist. An OLE2 signature takes the .xls path, after a check of kMaxRows that
// counts the title row; a zip signature takes the .xlsx path with no row check here. Anything else
// is not a workbook.
SheetError writeRecordSheet(const QString &workbookPath, const QStringList &names, const QList<QStringList> &records)
{
    if (!QFileInfo::exists(workbookPath))
        return SheetError::make(SheetError::NotFound, QStringLiteral("文件“%1”不存在").arg(workbookPath));
    const QList<QStringList> rows = rowsToWrite(names, records);
    if (ole::hasOleSignature(workbookPath)) {
        if (rows.size() > qsizetype(kMaxRows))
            return SheetError::make(SheetError::TooManyRows, QStringLiteral("行数超过了Excel 97-2003电子表格的限制"));
        return writeXlsRecords(workbookPath, rows);
    }
    if (ole::hasZipSignature(workbookPath))
        return writeXlsxRecords(workbookPath, rows);
    return SheetError::make(SheetError::NotAWorkbook, QStringLiteral("文件“%1”不是Excel电子表格").arg(workbookPath));
}

} // namespace tabulon::spreadsheet
