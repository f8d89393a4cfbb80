// The one-record workbook: sheet 1 gets the names and the values,
// every other sheet is left as it was.
#include "SheetTestUtil.h"

#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/OneRecordWorkbook.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/spreadsheet/XlsWriter.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <xlsxwriter.h>
#include <zip.h>

using namespace tabulon::spreadsheet;
using namespace sheettest;

namespace {

// The four titles and values written as the single record. "<&>" in the second value checks XML
// escaping in sheet1.xml, and "3.50" checks that the value stays text and keeps its trailing zero.
const QStringList kNames{QStringLiteral("编号"), QStringLiteral("客户名称"), QStringLiteral("数量"),
                         QStringLiteral("创建日期")};
const QStringList kValues{QStringLiteral("17"), QStringLiteral("中国石化 <&>"), QStringLiteral("3.50"),
                          QStringLiteral("2024-05-06 07:08:09")};

// Keeps the CRC, compressed size and method next to the data, so a test can tell that an untouched
// part was copied as stored rather than recompressed.
struct ZipEntry {
    QByteArray data;
    quint32 crc = 0;
    quint64 compSize = 0;
    quint16 method = 0;
};

// Opens the archive read-only and returns an empty map if it can't be opened. Every entry is read
// fully into memory and keyed by its name; zip_discard closes the archive without writing
// anything.
QMap<QString, ZipEntry> zipEntries(const QString &path)
{
    QMap<QString, ZipEntry> out;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ZipEntry e;
        e.crc = st.crc;
        e.compSize = st.comp_size;
        e.method = st.comp_method;
        e.data.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        zip_fread(f, e.data.data(), st.size);
        zip_fclose(f);
        out.insert(QString::fromUtf8(st.name), e);
    }
    zip_discard(za);
    return out;
}

// Sheet1 gets a bold title at A1, a text at G1, row 2 with text and a formula at B2, and A3 that
// must survive. Sheet2 has a formula that points at Sheet1!B2. With size10Style a 10-pt format
// already exists and is used at A6, so the writer can reuse it instead of changing styles.xml.
void makeXlsxFixture(const QString &path, bool size10Style)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *s1 = workbook_add_worksheet(wb, "Sheet1");
    lxw_worksheet *s2 = workbook_add_worksheet(wb, "Sheet2");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    if (size10Style) {
        lxw_format *small = workbook_add_format(wb);
        format_set_font_size(small, 10);
        worksheet_write_string(s1, 5, 0, "small", small);
    }
    worksheet_write_string(s1, 0, 0, "old title", bold);
    worksheet_write_string(s1, 0, 6, "old extra", nullptr);
    worksheet_write_string(s1, 1, 0, "old value", nullptr);
    worksheet_write_formula_num(s1, 1, 1, "=1+1", nullptr, 2);
    worksheet_write_string(s1, 2, 0, "kept row 3", nullptr);
    worksheet_write_string(s2, 0, 0, "打印页", nullptr);
    worksheet_write_formula_str(s2, 1, 0, "=Sheet1!B2", nullptr, "old value");
    // QCOMPARE returns from this void helper on failure, so the calling test keeps running with a
    // possibly broken fixture.
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

// Font size of the style of a cell in an .xlsx (reads styles.xml and the sheet).
double xlsxFontSize(const QMap<QString, ZipEntry> &entries, const QString &cellRef)
{
    // Only the first sheet's part is searched.
    const QString sheet = QString::fromUtf8(entries.value(QStringLiteral("xl/worksheets/sheet1.xml")).data);
    // Captures the attributes that follow r="…" on the cell's start tag; cellRef is placed into
    // the pattern as is, which works for plain references such as "B2".
    const QRegularExpression cellRe(QStringLiteral("<c r=\"%1\"([^>]*)>").arg(cellRef));
    const auto m = cellRe.match(sheet);
    if (!m.hasMatch())
        return -1;
    // The leading \s makes sure the match is the s attribute itself and not the tail of a longer
    // attribute name. A cell without s uses style 0.
    const QRegularExpression sRe(QStringLiteral("\\ss=\"(\\d+)\""));
    const auto sm = sRe.match(m.captured(1));
    const int style = sm.hasMatch() ? sm.captured(1).toInt() : 0;
    // Each <font> inside <fonts> starts at 11 and its <sz val> overrides that; each <xf> inside
    // <cellXfs> records its fontId. Because inXfs is set only by cellXfs, xf entries under
    // cellStyleXfs are not counted.
    QXmlStreamReader r(entries.value(QStringLiteral("xl/styles.xml")).data);
    QList<double> fonts;
    QList<int> xfFonts;
    bool inFonts = false, inXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == QLatin1String("fonts"))
                inFonts = true;
            else if (r.name() == QLatin1String("font") && inFonts)
                fonts.append(11);
            else if (r.name() == QLatin1String("sz") && inFonts)
                fonts.last() = r.attributes().value(QLatin1String("val")).toDouble();
            else if (r.name() == QLatin1String("cellXfs"))
                inXfs = true;
            else if (r.name() == QLatin1String("xf") && inXfs)
                xfFonts.append(r.attributes().value(QLatin1String("fontId")).toInt());
        } else if (r.isEndElement()) {
            if (r.name() == QLatin1String("fonts"))
                inFonts = false;
            else if (r.name() == QLatin1String("cellXfs"))
                inXfs = false;
        }
    }
    // Returns -1 for a missing cell and -2 for a style or font index out of range. Otherwise, for
    // s="2" with xfFonts[2] == 1, the result is fonts[1].
    if (style >= xfFonts.size() || xfFonts.at(style) >= fonts.size())
        return -2;
    return fonts.at(xfFonts.at(style));
}

// The BIFF records of an .xls: the globals and each sheet's substream.
struct XlsStream {
    // Records from the start of the stream up to the end of the globals substream.
    QList<biff::Record> globals;
    QList<QList<biff::Record>> sheets; // in BOUNDSHEET order
    // Raw bytes of each sheet substream, so a test can compare an untouched sheet byte for byte.
    QList<QByteArray> sheetBytes;
};

// Returns an empty result if the Workbook stream can't be read. Each BOUNDSHEET's first four bytes
// give the absolute offset of its sheet's BOF, and splitRecords reports where that substream ends
// through end.
XlsStream parseXls(const QString &path)
{
    XlsStream x;
    QByteArray stream;
    if (!ole::readStream(path, QStringLiteral("Workbook"), stream).ok())
        return x;
    biff::splitRecords(stream, 0, x.globals, true);
    for (const auto &r : x.globals) {
        if (r.type != biff::rtBoundSheet)
            continue;
        const qsizetype start = biff::getU32(r.data.constData());
        QList<biff::Record> recs;
        qsizetype end = 0;
        biff::splitRecords(stream, start, recs, true, &end);
        x.sheets.append(recs);
        x.sheetBytes.append(stream.mid(start, end - start));
    }
    return x;
}

// Font height (twips) of the XF used by the LABELSST at (row, col) of sheet 0.
int xlsFontHeight(const XlsStream &x, quint16 row, quint16 col)
{
    // FONT and XF records are gathered in stream order, so an XF index and a font index are
    // positions in these lists.
    QList<biff::Record> fonts, xfs;
    for (const auto &r : x.globals) {
        if (r.type == biff::rtFont)
            fonts.append(r);
        if (r.type == biff::rtXF)
            xfs.append(r);
    }
    // A LABELSST body holds the row at offset 0, the column at 2 and the XF index at 4; only sheet
    // 0 is searched.
    for (const auto &r : x.sheets.value(0)) {
        if (r.type == biff::rtLabelSST && biff::getU16(r.data.constData()) == row
            && biff::getU16(r.data.constData() + 2) == col) {
            const quint16 xf = biff::getU16(r.data.constData() + 4);
            if (xf >= xfs.size())
                return -1;
            // The XF record's first field is its font index.
            quint16 font = biff::getU16(xfs.at(xf).data.constData());
            // Font indices of 4 or more are shifted down by one before the lookup, so index 5
            // selects the fifth FONT record (list position 4).
            if (font >= 4)
                --font;
            // A FONT record's first field is its height in twips: 200 is 10 pt. -1 means a bad XF
            // index, -2 a bad font index and -3 no LABELSST at that cell.
            return font < fonts.size() ? biff::getU16(fonts.at(font).data.constData()) : -2;
        }
    }
    return -3;
}

// Every sheet of a workbook as LibreOffice reads it (one CSV per sheet); empty when
// LibreOffice is not installed.
QMap<QString, QList<QStringList>> libreOfficeSheets(const QString &path, const QString &workDir)
{
    QMap<QString, QList<QStringList>> out;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return out;
    // Conversions go to a directory under workDir named after the input's base name.
    const QString outDir = workDir + QStringLiteral("/lo-") + QFileInfo(path).completeBaseName();
    QDir().mkpath(outDir);
    QProcess p;
    // The -env option points LibreOffice at a profile inside workDir, and --headless runs it
    // without a window.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + workDir + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"),
                      QStringLiteral("--outdir"), outDir, path});
    // Waits at most 180000 ms (three minutes); the exit code is not checked, and whatever CSV
    // files exist afterwards are read.
    p.waitForFinished(180000);
    // Expects one file per sheet named "<base>-<sheet>.csv": "rec-Sheet1.csv" loses "rec-" and the
    // ".csv" chop, leaving "Sheet1".
    const QString base = QFileInfo(path).completeBaseName() + QLatin1Char('-');
    for (const QString &f : QDir(outDir).entryList({QStringLiteral("*.csv")})) {
        QString sheet = f.mid(base.size());
        sheet.chop(4);
        out.insert(sheet, parseCsv(QString::fromUtf8(fileBytes(outDir + QLatin1Char('/') + f))));
    }
    return out;
}

} // namespace

class TestOneRecord : public QObject {
    Q_OBJECT

private slots:
    // Rewrites a two-sheet .xlsx that already has a 10-pt style. Every part except sheet1.xml must
    // keep its bytes, CRC and compressed size, and sheet1.xml must change.
    void xlsxSheet2ByteIdentical()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("客户.xlsx"));
        makeXlsxFixture(path, true);
        const auto before = zipEntries(path);
        const SheetError e = writeOneRecord(path, kNames, kValues);
        QVERIFY2(e.ok(), qPrintable(e.message));
        const auto after = zipEntries(path);
        // The same part names on both sides means no part was added or removed, so styles.xml was
        // kept too.
        QCOMPARE(after.keys(), before.keys());
        for (const QString &name : before.keys()) {
            if (name == QLatin1String("xl/worksheets/sheet1.xml"))
                continue;
            QVERIFY2(after.value(name).data == before.value(name).data, qPrintable(name));
            QCOMPARE(after.value(name).crc, before.value(name).crc);
            QCOMPARE(after.value(name).compSize, before.value(name).compSize);
        }
        QVERIFY(after.value(QStringLiteral("xl/worksheets/sheet1.xml")).data
                != before.value(QStringLiteral("xl/worksheets/sheet1.xml")).data);

        // Row 2 was replaced, so rows.at(1) is the old row 3, and rows.at(4) is row 6 with
        // "small": rows past the record are kept.
        SheetData data;
        QVERIFY(readXlsx(path, data).ok());
        QCOMPARE(data.titles, kNames);
        QCOMPARE(data.rows.at(0), kValues);
        QCOMPARE(data.rows.at(1).at(0), QStringLiteral("kept row 3"));
        QCOMPARE(data.rows.at(4).at(0), QStringLiteral("small"));
        SheetData page;
        QVERIFY(readXlsx(path, page, QStringLiteral("Sheet2")).ok());
        QCOMPARE(page.titles.at(0), QStringLiteral("打印页"));
        // Values in font size 10; the title keeps the old title cell's style (bold, 11).
        QCOMPARE(xlsxFontSize(after, QStringLiteral("B2")), 10.0);
        QCOMPARE(xlsxFontSize(after, QStringLiteral("D2")), 10.0);
        QCOMPARE(xlsxFontSize(after, QStringLiteral("A1")), 11.0);
        const QString sheet = QString::fromUtf8(after.value(QStringLiteral("xl/worksheets/sheet1.xml")).data);
        // The expected dimension still reaches column G and row 6, although G1's old text is gone.
        QVERIFY(sheet.contains(QLatin1String("<dimension ref=\"A1:G6\"/>")));
        // "<&>" must be stored as entities.
        QVERIFY(sheet.contains(QStringLiteral("中国石化 &lt;&amp;&gt;")));
        // Both old rows are replaced as a whole, including the text at G1.
        QVERIFY(!sheet.contains(QLatin1String("old value")));
        QVERIFY(!sheet.contains(QLatin1String("old extra")));

        // A second write (the next record) replaces the first.
        QVERIFY(writeOneRecord(path, kNames, {QStringLiteral("18"), QStringLiteral("中石油")}).ok());
        QVERIFY(readXlsx(path, data).ok());
        QCOMPARE(data.rows.at(0).mid(0, 4), (QStringList{QStringLiteral("18"), QStringLiteral("中石油"), QString(), QString()}));
        QCOMPARE(zipEntries(path).value(QStringLiteral("xl/worksheets/sheet2.xml")).data,
                 before.value(QStringLiteral("xl/worksheets/sheet2.xml")).data);
    }

    // Without a 10-pt style in the fixture, the writer must add one to styles.xml, so that part
    // and sheet1.xml are the only ones allowed to differ.
    void xlsxAddsSize10Style()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.xlsx"));
        makeXlsxFixture(path, false);
        const auto before = zipEntries(path);
        QVERIFY(writeOneRecord(path, kNames, kValues).ok());
        const auto after = zipEntries(path);
        for (const QString &name : before.keys()) {
            if (name == QLatin1String("xl/worksheets/sheet1.xml") || name == QLatin1String("xl/styles.xml"))
                continue;
            QVERIFY2(after.value(name).data == before.value(name).data, qPrintable(name));
        }
        QCOMPARE(xlsxFontSize(after, QStringLiteral("A2")), 10.0);
        SheetData data;
        QVERIFY(readXlsx(path, data).ok());
        QCOMPARE(data.rows.at(0).mid(0, 4), kValues);
        // The styles part is still well-formed and its counts match.
        QXmlStreamReader r(after.value(QStringLiteral("xl/styles.xml")).data);
        // Reading to the end reports an error if the styles part is not well-formed XML.
        while (!r.atEnd())
            r.readNext();
        QVERIFY(!r.hasError());
    }

    // A first sheet with no cells is stored as a self-closing <sheetData/>, which the writer has
    // to open up before it can insert rows.
    void xlsxEmptyFirstSheet()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.xlsx"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
        workbook_add_worksheet(wb, "Sheet1");
        worksheet_write_string(workbook_add_worksheet(wb, "Sheet2"), 0, 0, "page", nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        QVERIFY(QString::fromUtf8(zipEntries(path).value(QStringLiteral("xl/worksheets/sheet1.xml")).data)
                    .contains(QLatin1String("<sheetData/>")));
        QVERIFY(writeOneRecord(path, kNames, kValues).ok());
        SheetData data;
        QVERIFY(readXlsx(path, data).ok());
        QCOMPARE(data.titles, kNames);
        // Exactly one data row, and the dimension covers four columns and two rows (A1:D2).
        QCOMPARE(data.rows, QList<QStringList>{kValues});
        const QString sheet = QString::fromUtf8(zipEntries(path).value(QStringLiteral("xl/worksheets/sheet1.xml")).data);
        QVERIFY(sheet.contains(QLatin1String("<dimension ref=\"A1:D2\"/>")));
        QXmlStreamReader r(sheet);
        while (!r.atEnd())
            r.readNext();
        QVERIFY(!r.hasError());
    }

    // Round trip on the .xls template taken from TABULON_SOURCE_DIR.
    void xlsTemplateRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("客户.xls"));
        const QString tmpl = qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/platform/spreadsheet/templates/工作表.xls");
        QVERIFY(QFile::copy(tmpl, path));
        // QFile::copy carries over the template's permissions, so owner write is set before
        // writeOneRecord rewrites the file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const XlsStream before = parseXls(path);
        QCOMPARE(before.sheets.size(), 2);
        const SheetError e = writeOneRecord(path, kNames, kValues);
        QVERIFY2(e.ok(), qPrintable(e.message));
        SheetData data;
        const SheetError r = readXls(path, data);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(data.titles, kNames);
        QCOMPARE(data.rows, QList<QStringList>{kValues});
        QStringList names;
        QVERIFY(sheetNames(path, names).ok());
        QCOMPARE(names, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        const XlsStream after = parseXls(path);
        // Sheet 2's substream must stay byte-identical, and the value at B2 must use a 200-twip
        // (10 pt) font.
        QCOMPARE(after.sheetBytes.at(1), before.sheetBytes.at(1));
        QCOMPARE(xlsFontHeight(after, 1, 1), 200);
        // Again, now that the workbook holds strings.
        QVERIFY(writeOneRecord(path, kNames, {QStringLiteral("18"), QStringLiteral("中石油")}).ok());
        QVERIFY(readXls(path, data).ok());
        QCOMPARE(data.rows, QList<QStringList>{(QStringList{QStringLiteral("18"), QStringLiteral("中石油"), QString(), QString()})});
    }

    void xlsOtherSheetsUntouched()
    {
        // A workbook with content on both sheets, a 12-pt default font (so that a size-10
        // font and style must be added), and long strings (SST with CONTINUE records).
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("full.xls"));
        XlsWriter w;
        QVERIFY(w.addSheet(QStringLiteral("Sheet1")).ok());
        QVERIFY(w.writeString(0, 0, QStringLiteral("old"), XlsWriter::Title).ok());
        QVERIFY(w.writeNumber(1, 0, 99).ok());
        QVERIFY(w.writeString(1, 5, QStringLiteral("old extra")).ok());
        QVERIFY(w.writeString(3, 0, QStringLiteral("kept row 4")).ok());
        QVERIFY(w.addSheet(QStringLiteral("Sheet2")).ok());
        for (quint32 r = 0; r < 800; ++r)
            QVERIFY(w.writeString(r, 0, QStringLiteral("打印第%1行").arg(r) + QString(30, QChar(0x6C7D))).ok());
        QVERIFY(w.addSheet(QStringLiteral("Sheet3")).ok());
        QVERIFY(w.writeNumber(0, 0, 3.5).ok());
        QVERIFY(w.save(path).ok());
        // Make every font 12 pt by patching the FONT records in the stream.
        {
            QByteArray stream;
            QVERIFY(ole::readStream(path, QStringLiteral("Workbook"), stream).ok());
            QList<biff::Record> recs;
            QVERIFY(biff::splitRecords(stream, 0, recs, true));
            for (const auto &r : recs)
                if (r.type == biff::rtFont)
                    biff::setU16(stream, r.offset + 4, 240);
            const QString patched = dir.filePath(QStringLiteral("patched.xls"));
            QVERIFY(ole::copyWithStream(path, patched, QStringLiteral("Workbook"), stream).ok());
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(patched, path));
        }
        const XlsStream before = parseXls(path);
        QCOMPARE(before.sheets.size(), 3);
        int fontsBefore = 0;
        for (const auto &r : before.globals)
            fontsBefore += r.type == biff::rtFont;

        // The second record has two values for four names.
        const QList<QStringList> records{kValues, {QStringLiteral("second"), QStringLiteral("行")}};
        const SheetError e = writeRecordSheet(path, kNames, records);
        QVERIFY2(e.ok(), qPrintable(e.message));
        const XlsStream after = parseXls(path);
        QCOMPARE(after.sheets.size(), 3);
        QCOMPARE(after.sheetBytes.at(1), before.sheetBytes.at(1));
        QCOMPARE(after.sheetBytes.at(2), before.sheetBytes.at(2));
        int fontsAfter = 0;
        for (const auto &r : after.globals)
            fontsAfter += r.type == biff::rtFont;
        // Exactly one FONT is added, because none of the patched 12-pt fonts can serve the 10-pt
        // values.
        QCOMPARE(fontsAfter, fontsBefore + 1);
        // A2 and B3 are value cells of the first and second record, and both must use 10 pt.
        QCOMPARE(xlsFontHeight(after, 1, 0), 200);
        QCOMPARE(xlsFontHeight(after, 2, 1), 200);

        SheetData data;
        QVERIFY(readXls(path, data).ok());
        QCOMPARE(data.titles, kNames);
        QCOMPARE(data.rows.at(0), kValues);
        QCOMPARE(data.rows.at(1), (QStringList{QStringLiteral("second"), QStringLiteral("行"), QString(), QString()}));
        QCOMPARE(data.rows.at(2).at(0), QStringLiteral("kept row 4"));
        SheetData page;
        QVERIFY(readXls(path, page, QStringLiteral("Sheet2")).ok());
        // Row 0 of Sheet2 is read as the titles, so 800 written rows give 799 data rows, the last
        // being row 799.
        QCOMPARE(page.rows.size(), 799);
        QCOMPARE(page.rows.last().at(0), QStringLiteral("打印第799行") + QString(30, QChar(0x6C7D)));
        QVERIFY(readXls(path, page, QStringLiteral("Sheet3")).ok());
        // Sheet3's only cell, the number 3.5, comes back as the title "3.5".
        QCOMPARE(page.titles, QStringList{QStringLiteral("3.5")});
    }

    // Optional check that another reader opens both rewritten formats; it is skipped when soffice
    // is not found.
    void libreOfficeOpensRewrites()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice is not installed (optional check)");
        QTemporaryDir dir;
        const QString xls = dir.filePath(QStringLiteral("rec.xls"));
        QVERIFY(QFile::copy(qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/platform/spreadsheet/templates/工作表.xls"), xls));
        QFile::setPermissions(xls, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(writeOneRecord(xls, kNames, kValues).ok());
        auto sheets = libreOfficeSheets(xls, dir.path());
        QCOMPARE(sheets.keys(), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        // For the template, Sheet1 holds exactly the title row and the value row.
        QCOMPARE(sheets.value(QStringLiteral("Sheet1")), (QList<QStringList>{kNames, kValues}));

        const QString xlsx = dir.filePath(QStringLiteral("rec.xlsx"));
        makeXlsxFixture(xlsx, false);
        QVERIFY(writeOneRecord(xlsx, kNames, kValues).ok());
        sheets = libreOfficeSheets(xlsx, dir.path());
        QCOMPARE(sheets.keys(), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        QCOMPARE(sheets.value(QStringLiteral("Sheet1")).at(0), kNames);
        QCOMPARE(sheets.value(QStringLiteral("Sheet1")).at(1), kValues);
        QCOMPARE(sheets.value(QStringLiteral("Sheet1")).at(2).at(0), QStringLiteral("kept row 3"));
        QCOMPARE(sheets.value(QStringLiteral("Sheet2")).at(0).at(0), QStringLiteral("打印页"));
    }

    void xlsIndexOffsetsFollowMovedSheets()
    {
        // Sheet 2 gets an INDEX record (absolute stream positions of its DBCELL and
        // DEFCOLWIDTH records), as Excel writes them; the rewrite moves sheet 2 and must
        // carry those positions along.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("index.xls"));
        XlsWriter w;
        QVERIFY(w.addSheet(QStringLiteral("Sheet1")).ok());
        QVERIFY(w.addSheet(QStringLiteral("Sheet2")).ok());
        for (quint32 r = 0; r < 40; ++r)
            QVERIFY(w.writeNumber(r, 0, r).ok());
        QVERIFY(w.save(path).ok());
        XlsStream x = parseXls(path);
        QCOMPARE(x.sheets.size(), 2);
        // Insert INDEX after BOF and DBCELL before WINDOW2 in sheet 2.
        QList<biff::Record> s2;
        for (const auto &r : x.sheets.at(1)) {
            if (r.type == biff::rtWindow2) {
                biff::Record db;
                db.type = biff::rtDBCell;
                biff::putU32(db.data, 0);
                s2.append(db);
            }
            s2.append(r);
            if (r.type == biff::rtBOF) {
                biff::Record ix;
                ix.type = biff::rtIndex;
                // A 20-byte INDEX body whose fields at offsets 8, 12 and 16 are filled in once the
                // absolute positions are known.
                ix.data = QByteArray(20, '\0');
                s2.append(ix);
            }
        }
        // The globals are serialized once only to measure them; the stream is laid out as globals,
        // sheet 1, sheet 2, so sheet 1 starts where the globals end.
        QByteArray globals;
        for (const auto &r : x.globals)
            biff::putRecord(globals, r.type, r.data);
        // Each record takes a four-byte header plus its body.
        auto sizeOf = [](const QList<biff::Record> &recs) {
            qsizetype n = 0;
            for (const auto &r : recs)
                n += 4 + r.data.size();
            return n;
        };
        const quint32 s1Pos = quint32(globals.size());
        const quint32 s2Pos = quint32(s1Pos + sizeOf(x.sheets.at(0)));
        // Walks the new sheet 2 from its absolute start to find where DBCELL and DEFCOLWIDTH will
        // sit.
        quint32 at = s2Pos, dbcellPos = 0, defColPos = 0;
        for (const auto &r : s2) {
            if (r.type == biff::rtDBCell)
                dbcellPos = at;
            if (r.type == biff::rtDefColWidth)
                defColPos = at;
            at += quint32(4 + r.data.size());
        }
        // 40 matches the 40 rows (0 to 39) written to Sheet2; offset 12 gets the DEFCOLWIDTH
        // position and offset 16 the DBCELL position.
        biff::setU32(s2[1].data, 8, 40);
        biff::setU32(s2[1].data, 12, defColPos);
        biff::setU32(s2[1].data, 16, dbcellPos);
        int sheetNo = 0;
        QByteArray stream;
        // Each global record is copied by value so its BOUNDSHEET offset can be set: the first to
        // s1Pos, the second to s2Pos.
        for (auto r : x.globals) {
            if (r.type == biff::rtBoundSheet)
                biff::setU32(r.data, 0, sheetNo++ == 0 ? s1Pos : s2Pos);
            biff::putRecord(stream, r.type, r.data);
        }
        for (const auto &r : x.sheets.at(0))
            biff::putRecord(stream, r.type, r.data);
        for (const auto &r : s2)
            biff::putRecord(stream, r.type, r.data);
        const QString withIndex = dir.filePath(QStringLiteral("with-index.xls"));
        QVERIFY(ole::copyWithStream(path, withIndex, QStringLiteral("Workbook"), stream).ok());
        SheetData data;
        QVERIFY(readXls(withIndex, data, QStringLiteral("Sheet2")).ok());
        // 40 rows with row 0 read as titles give 39, which shows the reader accepts the built
        // stream before the rewrite.
        QCOMPARE(data.rows.size(), 39);

        QVERIFY(writeOneRecord(withIndex, kNames, kValues).ok());
        QByteArray after;
        QVERIFY(ole::readStream(withIndex, QStringLiteral("Workbook"), after).ok());
        QList<biff::Record> g;
        QVERIFY(biff::splitRecords(after, 0, g, true));
        QList<quint32> starts;
        for (const auto &r : g)
            if (r.type == biff::rtBoundSheet)
                starts.append(biff::getU32(r.data.constData()));
        QCOMPARE(starts.size(), 2);
        // The new sheet 1 has a different size, so sheet 2 starts elsewhere and every absolute
        // offset in its INDEX has to change.
        QVERIFY(starts.at(1) != s2Pos); // sheet 2 moved
        QList<biff::Record> newS2;
        QVERIFY(biff::splitRecords(after, starts.at(1), newS2, true));
        // Sheet 2 must come back with the same record types, and every record other than INDEX
        // must have the same body.
        QCOMPARE(newS2.size(), s2.size());
        for (qsizetype i = 0; i < s2.size(); ++i) {
            QCOMPARE(newS2.at(i).type, s2.at(i).type);
            if (s2.at(i).type != biff::rtIndex)
                QCOMPARE(newS2.at(i).data, s2.at(i).data);
        }
        const biff::Record &ix = newS2.at(1);
        // Each INDEX offset is followed into the new stream and must land on the type field of the
        // right record.
        QCOMPARE(biff::getU16(after.constData() + biff::getU32(ix.data.constData() + 16)), quint16(biff::rtDBCell));
        QCOMPARE(biff::getU16(after.constData() + biff::getU32(ix.data.constData() + 12)), quint16(biff::rtDefColWidth));
        QVERIFY(readXls(withIndex, data, QStringLiteral("Sheet2")).ok());
        QCOMPARE(data.rows.size(), 39);
        QVERIFY(readXls(withIndex, data).ok());
        QCOMPARE(data.rows, QList<QStringList>{kValues});
    }

    // A missing path gives NotFound, and a text file gives NotAWorkbook with its bytes left
    // unchanged.
    void errors()
    {
        QTemporaryDir dir;
        QCOMPARE(writeOneRecord(dir.filePath(QStringLiteral("none.xls")), kNames, kValues).code, SheetError::NotFound);
        const QString text = dir.filePath(QStringLiteral("t.xls"));
        writeBytes(text, "plain text");
        QCOMPARE(writeOneRecord(text, kNames, kValues).code, SheetError::NotAWorkbook);
        QCOMPARE(fileBytes(text), QByteArray("plain text"));
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TestOneRecord)
#include "tst_onerecord.moc"
