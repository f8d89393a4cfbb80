// Every export format written and read back: the BIFF8 reader for .xls (and LibreOffice
// where it is installed), the zip+XML reader for .xlsx, the CSV parser for .csv, text
// checks for .htm/.rtf/.txt.
#include "SheetTestUtil.h"

#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/ExportWriters.h"
#include "platform/spreadsheet/OleFile.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/spreadsheet/XlsWriter.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include <zip.h>

using namespace tabulon::spreadsheet;
using namespace sheettest;

namespace {

// Puts the title row in front of the data rows, so a whole read-back sheet can be compared against
// one expected list whose first entry is the titles.
QList<QStringList> asRows(const SheetData &d)
{
    QList<QStringList> rows;
    rows.append(d.titles);
    rows.append(d.rows);
    return rows;
}

// A streamed source of n rows: (i, "名称i", i/4, date + i seconds, i%2, "000i").
RowSource generated(int n, int columns = 6)
{
    // The counter is held in a shared_ptr so that every copy of the returned RowSource advances
    // the same position. Each call to generated() makes a fresh counter, so assigning t.rows =
    // generated(...) again starts over at row 0.
    auto next = std::make_shared<int>(0);
    return [next, n, columns](QVariantList &row) {
        // Returning false once n rows have been produced ends the stream. For example,
        // generated(3) yields rows 0, 1 and 2, and the fourth call stops.
        if (*next >= n)
            return false;
        const int i = (*next)++;
        // The Boolean is true for even i. For i = 99999 the row is 99999, "名称99999", 24999.75,
        // 2020-01-02 03:46:39 (99999 s is one day plus 3:46:39), false and "099999".
        row = {i, QStringLiteral("名称%1").arg(i), i / 4.0,
               QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(i), i % 2 == 0,
               QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))};
        // Cuts the six values down to the requested width. With columns = 2 only the integer and
        // the "名称i" text remain, matching two-column tables.
        row = row.mid(0, columns);
        return true;
    };
}

QStringList filesIn(const QString &dir)
{
    // Lists files only, hidden ones included, so any extra or hidden file left beside the export
    // fails the comparisons. Directories are never listed.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestSheetWriters : public QObject {
    Q_OBJECT

private slots:
    // Round trip through .xls: the file must be an OLE container with one sheet named Sheet1, read
    // back as sampleReadBack(), and be the only file in the folder. The non-ASCII file name also
    // exercises path handling.
    void xlsReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导出.xls"));
        const SheetError e = writeXls(sampleTable(), path);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QVERIFY(ole::hasOleSignature(path));
        QStringList names;
        QVERIFY(sheetNames(path, names).ok());
        QCOMPARE(names, QStringList{QStringLiteral("Sheet1")});
        SheetData data;
        const SheetError r = readXls(path, data);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(asRows(data), sampleReadBack());
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("导出.xls")});
    }

    // Checks the BIFF8 record layout of the Workbook stream directly, rather than only through
    // readXls.
    void xlsRecordsAreBiff8()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xls"));
        QVERIFY(writeXls(sampleTable(), path).ok());
        QByteArray stream;
        bool found = false;
        QVERIFY(ole::readStream(path, QStringLiteral("Workbook"), stream, &found).ok());
        QVERIFY(found);
        QVERIFY(stream.size() >= 4096);
        QList<biff::Record> recs;
        qsizetype end = 0;
        // Splits the globals substream starting at offset 0; end receives the offset just past it,
        // where the sheet substream must begin.
        QVERIFY(biff::splitRecords(stream, 0, recs, true, &end));
        QCOMPARE(recs.first().type, quint16(biff::rtBOF));
        // The first field of a BIFF BOF record is the BIFF version, and 0x0600 identifies BIFF8.
        QCOMPARE(biff::getU16(recs.first().data.constData()), quint16(0x0600));
        bool sst = false, sheet = false;
        for (const auto &r : recs) {
            sst |= r.type == biff::rtSST;
            if (r.type == biff::rtBoundSheet) {
                sheet = true;
                // The first four bytes of BoundSheet hold the stream offset of that sheet's BOF,
                // so this checks the offset the writer recorded against where the globals actually
                // end.
                QCOMPARE(qsizetype(biff::getU32(r.data.constData())), end); // the sheet follows the globals
            }
        }
        QVERIFY(sst);
        QVERIFY(sheet);
        // The sheet: NUMBER records for numbers, LABELSST for texts.
        QList<biff::Record> sheetRecs;
        // A second split starting at end walks the sheet substream on its own, so cell records
        // from the globals are not counted.
        QVERIFY(biff::splitRecords(stream, end, sheetRecs, true));
        int numbers = 0, labels = 0;
        for (const auto &r : sheetRecs) {
            numbers += r.type == biff::rtNumber;
            labels += r.type == biff::rtLabelSST;
        }
        QCOMPARE(numbers, 4 + 4 + 3); // 编号, 数量, 日期 (one date empty)
        QVERIFY(labels >= 6 + 4 * 2);
    }

    // Builds shared strings big enough that the SST has to spill into CONTINUE records, then
    // checks every record's size limit and that each string reads back unchanged.
    void xlsLongSharedStringsUseContinue()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xls"));
        ExportTable t;
        t.columns = {{QStringLiteral("长文本"), ColumnKind::Text}, {QStringLiteral("ascii"), ColumnKind::Text}};
        QList<QVariantList> rows;
        // Strings split over two records and more (the writer starts a string in a
        // fresh record when it would otherwise run over more than two).
        QString huge;
        // 4100 CJK characters cannot be stored one byte each, so this string alone needs more
        // bytes than one record's data can hold.
        for (int i = 0; i < 4100; ++i)
            huge.append(QChar(0x4E00 + (i % 500)));
        rows.append({huge, QString(8200, QLatin1Char('x'))});
        rows.append({QString(4000, QChar(0x6C7D)), QString(8000, QLatin1Char('y'))});
        // 3000 further rows of mixed CJK and ASCII text fill the SST with many mid-sized strings
        // that cross record boundaries at varying offsets.
        for (int i = 0; i < 3000; ++i)
            rows.append({QStringLiteral("第%1行：").arg(i) + QString(40, QChar(0x6C7D)),
                         QStringLiteral("row %1 ").arg(i) + QString(50, QLatin1Char('a'))});
        t.rows = rowsFromList(rows);
        QVERIFY(writeXls(t, path).ok());
        QByteArray stream;
        QVERIFY(ole::readStream(path, QStringLiteral("Workbook"), stream).ok());
        QList<biff::Record> recs;
        QVERIFY(biff::splitRecords(stream, 0, recs, true));
        int continues = 0;
        for (const auto &r : recs) {
            // Every record, CONTINUE included, must stay within kMaxRecordData. Otherwise readers
            // that honour the BIFF record limit would reject the file.
            QVERIFY(r.data.size() <= biff::kMaxRecordData);
            continues += r.type == biff::rtContinue;
        }
        QVERIFY(continues > 10);
        SheetData data;
        const SheetError e = readXls(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        // An equal row count together with the per-cell comparison below shows that no string was
        // lost or split wrongly where a record ends.
        QCOMPARE(data.rows.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QCOMPARE(data.rows.at(i).at(0), rows.at(i).at(0).toString());
            QCOMPARE(data.rows.at(i).at(1), rows.at(i).at(1).toString());
        }
    }

    void xlsRowLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.xls"));
        ExportTable t;
        t.columns = {{QStringLiteral("n"), ColumnKind::Integer}, {QStringLiteral("s"), ColumnKind::Text}};
        // 65535 data rows plus the title row make 65536 sheet rows, the most a BIFF8 sheet holds,
        // so this is the largest table that is accepted.
        t.rows = generated(65535, 2);
        QVERIFY(writeXls(t, path).ok());
        SheetData data;
        QVERIFY(readXls(path, data).ok());
        QCOMPARE(data.rows.size(), 65535);
        QCOMPARE(data.rows.last(), (QStringList{QStringLiteral("65534"), QStringLiteral("名称65534")}));

        const QString over = dir.filePath(QStringLiteral("over.xls"));
        // One more data row goes over the limit. The export must fail with TooManyRows, name 65536
        // in its message and leave no file at all, not even a partial one.
        t.rows = generated(65536, 2);
        const SheetError e = writeXls(t, over);
        QCOMPARE(e.code, SheetError::TooManyRows);
        QVERIFY(e.message.contains(QStringLiteral("65536")));
        QVERIFY(!QFile::exists(over));
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("big.xls")});
    }

    void csvQuotingBomAndCrlf()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.csv"));
        ExportTable t = sampleTable();
        QList<QVariantList> rows = sampleRows();
        // The extra row adds a text with CRLF inside, an empty date value, false and an empty
        // text. Together these test quoting of embedded breaks and empty fields.
        rows.append({5, QStringLiteral("两行\r\n文本"), 1, QVariant(), false, QString()});
        t.rows = rowsFromList(rows);
        QVERIFY(writeCsv(t, path).ok());
        const QByteArray bytes = fileBytes(path);
        // The UTF-8 BOM leads the file.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains("\"He said \"\"hi\"\", ok\""));
        QVERIFY(bytes.contains(",\"a,b\"\r\n"));
        QVERIFY(bytes.contains(",0805\r\n"));
        QVERIFY(bytes.endsWith("\r\n"));
        // Rejects any LF-only or doubled line ending that would break the CRLF framing.
        QVERIFY(!bytes.contains("\n\n"));
        // Skips the three BOM bytes before decoding so the BOM does not count as text.
        const QString text = QString::fromUtf8(bytes.mid(3));
        QCOMPARE(text.count(QLatin1String("\r\n")), 6 + 1); // 6 records (one with a line break) + title
        SheetData data;
        QVERIFY(readCsv(path, data).ok());
        QList<QStringList> expected = sampleShown();
        // Float cells read back with two decimals (1 → "1.00"), Booleans as "False", and empty
        // cells as empty strings. The embedded CRLF survives.
        expected.append({QStringLiteral("5"), QStringLiteral("两行\r\n文本"), QStringLiteral("1.00"), QString(),
                         QStringLiteral("False"), QString()});
        QCOMPARE(asRows(data), expected);
    }

    // Texts that a spreadsheet would take for formulas get an apostrophe before them;
    // numbers do not; the CSV reader gives back exactly what was exported.
    void csvGuardsFormulas()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("g.csv"));
        ExportTable t;
        t.columns = {{QStringLiteral("文本"), ColumnKind::Text}, {QStringLiteral("数量"), ColumnKind::Float},
                     {QStringLiteral("编号"), ColumnKind::Integer}};
        const QStringList texts{QStringLiteral("=HYPERLINK(\"http://x\",\"点\")"), QStringLiteral("+1"),
                                QStringLiteral("-5"), QStringLiteral("@SUM(A1)"), QStringLiteral("\tx"),
                                QStringLiteral("'=x"), QStringLiteral("'abc"), QStringLiteral("a=b"), QString()};
        QList<QVariantList> rows;
        // Each text is paired with a negative float and a negative integer. The checks below show
        // that real numbers starting with '-' are never given the apostrophe.
        for (const QString &text : texts)
            rows.append({text, -5.5, -7});
        t.rows = rowsFromList(rows);
        QVERIFY(writeCsv(t, path).ok());
        const QByteArray bytes = fileBytes(path);
        // This field is quoted because it holds quotes and a comma. The guard apostrophe goes
        // inside the quotes, and the inner quotes are doubled.
        QVERIFY(bytes.contains("\"'=HYPERLINK(\"\"http://x\"\",\"\"\xE7\x82\xB9\"\")\",-5.50,-7\r\n"));
        // The text "-5" gains the apostrophe, while the numbers -5.50 and -7 in the same row are
        // written bare.
        QVERIFY(bytes.contains("\r\n'+1,-5.50,-7\r\n'-5,"));
        QVERIFY(bytes.contains("\r\n'@SUM(A1),"));
        QVERIFY(bytes.contains("\r\n'\tx,"));
        // A text that already starts with an apostrophe followed by '=' gets a second apostrophe,
        // so reading back yields "'=x" again.
        QVERIFY(bytes.contains("\r\n''=x,"));
        // An apostrophe before plain text is left as it is. Together with the line above, this
        // shows the guard depends on what follows the apostrophe.
        QVERIFY(bytes.contains("\r\n'abc,"));
        // Only the first character counts: '=' in the middle of a text adds no guard.
        QVERIFY(bytes.contains("\r\na=b,"));
        SheetData data;
        QVERIFY(readCsv(path, data).ok());
        QCOMPARE(data.rows.size(), texts.size());
        // Every guarded text must read back exactly as given, with the numbers shown as formatted
        // (-5.5 → "-5.50").
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(data.rows.at(i), (QStringList{texts.at(i), QStringLiteral("-5.50"), QStringLiteral("-7")}));
    }

    // A cell holds at most 32,767 characters in .xls and .xlsx: a longer text is
    // refused before anything is written, naming its row and field.
    void workbookTextLimit_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(ExportFormat::Xls);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    }
    void workbookTextLimit()
    {
        QFETCH(int, format);
        const auto f = ExportFormat(format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.") + formatExtension(f));
        ExportTable t;
        t.columns = {{QStringLiteral("编号"), ColumnKind::Integer}, {QStringLiteral("备注"), ColumnKind::Text}};
        // The first row is exactly at kMaxCellChars and allowed; the third row is one character
        // over.
        t.rows = rowsFromList({{1, QString(kMaxCellChars, QChar(0x4E2D))}, {2, QStringLiteral("x")},
                               {3, QString(kMaxCellChars + 1, QLatin1Char('y'))}});
        const SheetError e = exportTable(t, path, f);
        QVERIFY(!e.ok());
        // The failing cell is the third data row. With the title as row 1 it is sheet row 4, hence
        // "第4行", along with the column title and the limit.
        QVERIFY2(e.message.contains(QStringLiteral("第4行")) && e.message.contains(QStringLiteral("备注"))
                     && e.message.contains(QStringLiteral("32767")),
                 qPrintable(e.message));
        // Nothing is written, although the first two rows were valid, so the check must happen
        // before output starts.
        QCOMPARE(filesIn(dir.path()), QStringList());
        // A single row at exactly the limit exports and reads back whole.
        t.rows = rowsFromList({{1, QString(kMaxCellChars, QChar(0x4E2D))}});
        QVERIFY(exportTable(t, path, f).ok());
        SheetData data;
        QVERIFY(readSheetFile(path, data).ok());
        QCOMPARE(data.rows.at(0).at(1), QString(kMaxCellChars, QChar(0x4E2D)));
    }

    // Texts that need care in each format read back exactly: line breaks (CR LF, LF),
    // blanks at the ends, markup, OOXML's own escapes, a control character, a
    // character outside the BMP.
    void awkwardTextsReadBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(ExportFormat::Xls);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
        QTest::newRow("csv") << int(ExportFormat::Csv);
    }
    void awkwardTextsReadBack()
    {
        QFETCH(int, format);
        const auto f = ExportFormat(format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.") + formatExtension(f));
        // The cases are mixed CRLF and bare LF, leading and trailing blanks, HTML markup and
        // quotes, literal "_xHHHH_" text that OOXML readers would otherwise unescape, control
        // characters, and an emoji that takes two UTF-16 units.
        const QStringList texts{QStringLiteral("两行\r\n文本\n三"), QStringLiteral("  blanks  "),
                                QStringLiteral("<b>&amp;</b>\"'"), QStringLiteral("_x0041_ and _x00e9_"),
                                QStringLiteral("ctl\x01\x1f end"), QString::fromUcs4(U"\U0001F600 笑")};
        ExportTable t;
        t.columns = {{QStringLiteral("文本"), ColumnKind::Text}, {QStringLiteral("n"), ColumnKind::Integer}};
        QList<QVariantList> rows;
        // A second, integer column keeps every row from being a single text cell.
        for (const QString &text : texts)
            rows.append({text, 1});
        t.rows = rowsFromList(rows);
        QVERIFY(exportTable(t, path, f).ok());
        SheetData data;
        const SheetError e = readSheetFile(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(data.rows.size(), texts.size());
        // Comparison is exact: no trimming, line-ending change or unescaping is allowed in any of
        // the three formats.
        for (qsizetype i = 0; i < texts.size(); ++i)
            QCOMPARE(data.rows.at(i).at(0), texts.at(i));
    }

    void htmlTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.htm"));
        QVERIFY(writeHtml(sampleTable(), path).ok());
        const QString html = QString::fromUtf8(fileBytes(path));
        QVERIFY(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
        // The title is the file name without its extension.
        QVERIFY(html.contains(QLatin1String("<title>a</title>")));
        QVERIFY(html.contains(QStringLiteral("<th>客户名称</th>")));
        QVERIFY(html.contains(QStringLiteral("<td>中国石化</td>")));
        // Markup is escaped once, so the literal "&amp;" in the data becomes "&amp;amp;", and
        // braces and backslashes pass through unchanged.
        QVERIFY(html.contains(QLatin1String("<td>&lt;b&gt;&amp;amp;&lt;/b&gt; {x}\\y</td>")));
        QVERIFY(html.contains(QLatin1String("<td>He said &quot;hi&quot;, ok</td>")));
        // Numeric cells carry class "n".
        QVERIFY(html.contains(QLatin1String("<td class=\"n\">3.14</td>")));
        QVERIFY(!html.contains(QLatin1String("<b>")));
        // Five rows: the title row and the four sample rows. The "<td" count below matches cells
        // with and without a class attribute.
        QCOMPARE(html.count(QLatin1String("<tr>")), 5);
        QCOMPARE(html.count(QLatin1String("<th>")), 6);
        QCOMPARE(html.count(QLatin1String("<td")), 4 * 6);
    }

    void rtfTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.rtf"));
        QVERIFY(writeRtf(sampleTable(), path).ok());
        const QByteArray bytes = fileBytes(path);
        for (char c : bytes)
            QVERIFY(uchar(c) < 0x80); // pure ASCII
        const QString rtf = QString::fromLatin1(bytes);
        QVERIFY(rtf.startsWith(QLatin1String("{\\rtf1")));
        QVERIFY(rtf.trimmed().endsWith(QLatin1Char('}')));
        // Braces balance once the escaped \{ and \} are removed, so every group the writer opens
        // is closed.
        QCOMPARE(rtf.count(QLatin1Char('{')) - rtf.count(QLatin1String("\\{")),
                 rtf.count(QLatin1Char('}')) - rtf.count(QLatin1String("\\}")));
        // 中 U+4E2D = 20013, 国 U+56FD = 22269; 가 U+AC00 = 44032 → -21504 as signed 16-bit.
        QVERIFY(rtf.contains(QLatin1String("\\u20013?\\u22269?")));
        QVERIFY(rtf.contains(QLatin1String("\\u-21504?")));
        QVERIFY(rtf.contains(QLatin1String("\\u233?"))); // é
        // In RTF, HTML markup is plain text, while braces and the backslash are escaped.
        QVERIFY(rtf.contains(QLatin1String("<b>&amp;</b> \\{x\\}\\\\y")));
        QCOMPARE(rtf.count(QLatin1String("\\row")), 5);
        // Each of the five rows has six cells, and each \cell is followed by CRLF.
        QCOMPARE(rtf.count(QLatin1String("\\cell\r\n")), 5 * 6);
        QVERIFY(rtf.contains(QLatin1String("0805\\cell")));
        QVERIFY(rtf.contains(QLatin1String("2024-05-06 07:08:09\\cell")));
    }

    void rtfEscapes()
    {
        QCOMPARE(rtfEscape(QStringLiteral("a\\b{c}")), QStringLiteral("a\\\\b\\{c\\}"));
        QCOMPARE(rtfEscape(QString(QChar(0xFFFF))), QStringLiteral("\\u-1?"));
        QCOMPARE(rtfEscape(QString(QChar(0x7FFF))), QStringLiteral("\\u32767?"));
        QCOMPARE(rtfEscape(QString(QChar(0x8000))), QStringLiteral("\\u-32768?"));
        // Line breaks and tabs become control words, and the space after each word ends it.
        QCOMPARE(rtfEscape(QStringLiteral("a\nb\tc")), QStringLiteral("a\\line b\\tab c"));
        // A character outside the BMP is two UTF-16 units, each escaped.
        QCOMPARE(rtfEscape(QString::fromUcs4(U"\U00020000")), QStringLiteral("\\u-10176?\\u-9216?"));
    }

    void textTabSeparated()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("abc.txt"));
        QVERIFY(writeText(sampleTable(), path).ok());
        const QByteArray bytes = fileBytes(path);
        // Unlike the CSV writer, the text writer adds no BOM.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1String("\r\n"));
        QCOMPARE(lines.size(), 6); // 5 lines and the empty rest after the last CRLF
        QVERIFY(lines.last().isEmpty());
        const QList<QStringList> shown = sampleShown();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(lines.at(i).split(QLatin1Char('\t')), shown.at(i));
    }

    void xlsxReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xlsx"));
        const SheetError e = writeXlsx(sampleTable(), path);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QStringList names;
        QVERIFY(sheetNames(path, names).ok());
        QCOMPARE(names, QStringList{QStringLiteral("Sheet1")});
        SheetData data;
        const SheetError r = readXlsx(path, data);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QCOMPARE(asRows(data), sampleReadBack());
        // Only the .xlsx itself remains, so no temporary zip or part file is left behind.
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("a.xlsx")});
    }

    void xlsxLargeStreamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.xlsx"));
        ExportTable t;
        t.columns = sampleColumns();
        // 100000 streamed rows, well past the .xls row limit, which .xlsx does not have.
        t.rows = generated(100000);
        QVERIFY(writeXlsx(t, path).ok());
        SheetData data;
        QVERIFY(readXlsx(path, data).ok());
        QCOMPARE(data.rows.size(), 100000);
        // The last row follows from generated(): 99999 / 4 = 24999.75, 99999 s after 2020-01-01
        // 00:00 is 2020-01-02 03:46:39, 99999 is odd so False, and zero padding to six digits
        // gives "099999".
        QCOMPARE(data.rows.at(99999),
                 (QStringList{QStringLiteral("99999"), QStringLiteral("名称99999"), QStringLiteral("24999.75"),
                              QStringLiteral("2020-01-02 03:46:39"), QStringLiteral("False"), QStringLiteral("099999")}));
    }

    // The engine's values written straight from their bytes give the same file as
    // the same values as QVariants: quoting, formula guard, escapes, numbers,
    // date-times, Booleans, empty cells, malformed UTF-8.
    void formatsFromRawCellsAreTheSame_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(ExportFormat::Csv);
        QTest::newRow("txt") << int(ExportFormat::Txt);
        QTest::newRow("htm") << int(ExportFormat::Htm);
        QTest::newRow("rtf") << int(ExportFormat::Rtf);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    }
    void formatsFromRawCellsAreTheSame()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        ExportTable t;
        t.documentTitle = QStringLiteral("表");
        // A title starting with '=' checks that the formula guard also covers titles.
        t.columns = {{QStringLiteral("=标题"), ColumnKind::Text},   {QStringLiteral("数量"), ColumnKind::Integer},
                     {QStringLiteral("单价"), ColumnKind::Float},   {QStringLiteral("日期"), ColumnKind::DateTime},
                     {QStringLiteral("已结算"), ColumnKind::Boolean}};
        // Text cells hold views into string literals, which live for the whole program. wide below
        // stays alive until the test ends, so every view is still valid during both exports.
        auto text = [](const char *s) { return RawCell{RawCell::Text, 0, 0, QByteArrayView(s)}; };
        auto integer = [](qint64 v) { return RawCell{RawCell::Integer, v, 0, {}}; };
        auto real = [](double v) { return RawCell{RawCell::Real, 0, v, {}}; };
        // "中" is three UTF-8 bytes, so this is 60000 bytes but only 20000 characters, under the
        // 32,767 limit. It shows that length is counted in characters, not bytes.
        const QByteArray wide = QByteArray("中").repeated(20000);   // more bytes than a cell holds characters
        // The rows mix cases where raw and QVariant paths could drift apart: numbers given as
        // text, impossible dates and times, malformed UTF-8, infinity, NaN, -0.0, an integer
        // beyond double precision, and Booleans given as integers and as text.
        const QList<QList<RawCell>> rows{
            {text("东方, \"红\""), integer(-5), real(-5.5), text("2024-03-05 14:30:00"), integer(1)},
            {text("=SUM(A1)"), text("-5"), text("-x"), text("2024-03-05"), integer(0)},
            {text("'+1\r\n两行\t<&>{\\}"), real(2.5), integer(7), text("2024-02-30 00:00:00"), text("TRUE")},
            {text("a\xE4\xB8" "b,\xC0"), RawCell{}, RawCell{}, RawCell{}, RawCell{}},
            {integer(42), real(2.5e300), real(1.0 / 3), text(" 2024-03-05 14:30:00"), integer(2)},
            {text(" _x0041_ \x01\xEF\xBF\xBE\xF0\x9F\x98\x80\xC3\xA9 "), text("7"), text(" 3.5"),
             text("1899-12-31 23:59:59"), integer(-1)},
            {text(""), real(std::numeric_limits<double>::infinity()), real(-0.0), integer(45000), text("false")},
            {RawCell{RawCell::Text, 0, 0, wide}, RawCell{}, RawCell{}, RawCell{}, RawCell{}},
            {real(0.1), integer(-9007199254740993LL), real(std::nan("")), text("2024-03-05 24:00:00"), real(1)},
        };
        qsizetype next = 0;
        // Hands out one row per call from rows, using next captured by reference, until the list
        // runs out.
        t.rawRows = [&](QList<RawCell> &row) {
            if (next == rows.size())
                return false;
            row = rows.at(next++);
            return true;
        };
        const QString raw = dir.filePath(QStringLiteral("raw.") + formatExtension(ExportFormat(format)));
        QVERIFY(exportTable(t, raw, ExportFormat(format)).ok());
        QList<QVariantList> values;
        for (const QList<RawCell> &row : rows) {
            QVariantList v;
            for (const RawCell &cell : row)
                v.append(rawValue(cell));
            values.append(v);
        }
        // Clearing rawRows makes the second export take its rows from t.rows instead.
        t.rawRows = {};
        t.rows = rowsFromList(values);
        const QString shown = dir.filePath(QStringLiteral("shown.") + formatExtension(ExportFormat(format)));
        QVERIFY(exportTable(t, shown, ExportFormat(format)).ok());
        QCOMPARE(fileBytes(raw), fileBytes(shown));
        if (format == int(ExportFormat::Csv))
            QVERIFY(fileBytes(raw).contains("\r\n'=SUM(A1),-5,'-x,"));
    }

    void csvLargeStreamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.csv"));
        ExportTable t;
        t.columns = sampleColumns();
        t.rows = generated(100000);
        QVERIFY(writeCsv(t, path).ok());
        SheetData data;
        QVERIFY(readCsv(path, data).ok());
        QCOMPARE(data.rows.size(), 100000);
        // Row 12 holds 12 / 4.0 = 3, shown with two decimals as "3.00".
        QCOMPARE(data.rows.at(12).at(2), QStringLiteral("3.00"));
    }

    void exportDispatchAndExtensions()
    {
        // Matching ignores case and accepts a leading dot, ".html" maps to Htm, and an unknown
        // extension gives an empty optional.
        QCOMPARE(formatFromExtension(QStringLiteral("XLS")), std::optional<ExportFormat>(ExportFormat::Xls));
        QCOMPARE(formatFromExtension(QStringLiteral(".html")), std::optional<ExportFormat>(ExportFormat::Htm));
        QVERIFY(!formatFromExtension(QStringLiteral("doc")));
        QTemporaryDir dir;
        for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Csv, ExportFormat::Htm, ExportFormat::Rtf,
                               ExportFormat::Txt, ExportFormat::Xlsx}) {
            const QString path = dir.filePath(QStringLiteral("t.") + formatExtension(f));
            const SheetError e = exportTable(sampleTable(), path, f);
            QVERIFY2(e.ok(), qPrintable(e.message));
            QVERIFY(QFileInfo(path).size() > 0);
        }
    }

    void titlesOnlyTable()
    {
        QTemporaryDir dir;
        ExportTable t;
        t.columns = sampleColumns();
        // No row source is set, so each format must write just the title row and read it back with
        // no data rows.
        for (const QString ext : {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("csv")}) {
            const QString path = dir.filePath(QStringLiteral("empty.") + ext);
            // Dereferencing the optional is fine here because all three extensions are recognised.
            QVERIFY(exportTable(t, path, *formatFromExtension(ext)).ok());
            SheetData data;
            QVERIFY(readSheetFile(path, data).ok());
            QCOMPARE(data.titles, sampleShown().first());
            QVERIFY(data.rows.isEmpty());
        }
    }

    void overwritesExistingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.csv"));
        // Old content longer than nothing makes sure a leftover tail would show if the file were
        // rewritten in place without being truncated.
        writeBytes(path, QByteArray("old content that is longer than nothing\r\n"));
        QVERIFY(writeCsv(sampleTable(), path).ok());
        // The new file starts with the BOM followed by the UTF-8 bytes of the first title's first
        // character, 编.
        QVERIFY(fileBytes(path).startsWith("\xEF\xBB\xBF\xE7\xBC\x96")); // BOM + 编
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("a.csv")});
    }

    // Rows that end by a failure or a cancel leave neither a partial file nor a
    // changed old one, in every format.
    void abandonedRowsLeaveNoFile()
    {
        QTemporaryDir dir;
        for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Csv, ExportFormat::Htm, ExportFormat::Rtf,
                               ExportFormat::Txt, ExportFormat::Xlsx}) {
            const QString path = dir.filePath(QStringLiteral("old.") + formatExtension(f));
            writeBytes(path, QByteArray("old"));
            ExportTable t = sampleTable();
            t.rows = generated(300);
            // The rows run out normally, and then rowsEnded reports a cancel. The export must
            // return that error rather than success.
            t.rowsEnded = [] { return SheetError::make(SheetError::Cancelled, QStringLiteral("已取消")); };
            const SheetError e = exportTable(t, path, f);
            QCOMPARE(e.code, SheetError::Cancelled);
            // The earlier "old" content is still intact, so the writer left the existing file
            // alone.
            QCOMPARE(fileBytes(path), QByteArray("old"));
        }
        // Only the six "old.*" files remain, with no partial or temporary files beside them.
        QCOMPARE(filesIn(dir.path()).size(), 6);
    }

    void errorsAreMessages()
    {
        QTemporaryDir dir;
        const QString missingDir = dir.filePath(QStringLiteral("no/such/folder/a"));
        for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Csv, ExportFormat::Htm, ExportFormat::Rtf,
                               ExportFormat::Txt, ExportFormat::Xlsx}) {
            // A path under folders that do not exist must fail in every format with CannotCreate
            // and a message naming the path.
            const SheetError e = exportTable(sampleTable(), missingDir + QLatin1Char('.') + formatExtension(f), f);
            QCOMPARE(e.code, SheetError::CannotCreate);
            QVERIFY(e.message.contains(QStringLiteral("无法创建文件")));
            QVERIFY(e.message.contains(QStringLiteral("no/such/folder")));
        }
        // A folder where the file should go.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.xls")));
        const SheetError e = writeXls(sampleTable(), dir.filePath(QStringLiteral("folder.xls")));
        QCOMPARE(e.code, SheetError::CannotCreate);
        // filesIn skips directories, so this empty list means no stray file was created next to
        // folder.xls.
        QCOMPARE(filesIn(dir.path()), QStringList());
    }

    void libreOfficeOpensWorkbooks_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(ExportFormat::Xls);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    }
    void libreOfficeOpensWorkbooks()
    {
        QFETCH(int, format);
        const auto f = ExportFormat(format);
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        // The check is optional and is skipped wherever no soffice executable is on the PATH.
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed (optional check)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lo.") + formatExtension(f));
        QVERIFY(exportTable(sampleTable(), path, f).ok());
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // A profile inside the temporary folder keeps the conversion from using or changing the
        // profile of whoever runs the tests.
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                          dir.path(), path});
        // Waits up to 180000 ms (three minutes) for the headless conversion to finish.
        QVERIFY(p.waitForFinished(180000));
        const QString csv = QString::fromUtf8(fileBytes(dir.filePath(QStringLiteral("lo.csv"))));
        // An empty result means LibreOffice produced no CSV, and its standard error is shown as
        // the reason.
        QVERIFY2(!csv.isEmpty(), p.readAllStandardError().constData());
        const QList<QStringList> rows = parseCsv(csv);
        // LibreOffice's CSV is parsed with the project's own parser. Its first row must equal the
        // displayed titles, and the cells below must match the displayed values.
        QCOMPARE(rows.at(0), sampleShown().at(0));
        QCOMPARE(rows.at(1).at(1), QStringLiteral("中国石化"));
        QCOMPARE(rows.at(1).at(2), QStringLiteral("3.14"));
        QCOMPARE(rows.at(1).at(3), QStringLiteral("2024-05-06 07:08:09"));
        QCOMPARE(rows.at(1).at(5), QStringLiteral("0805"));
        QCOMPARE(rows.at(2).at(1), QStringLiteral("He said \"hi\", ok"));
        QCOMPARE(rows.at(4).at(0), QStringLiteral("1234567"));

        // Long strings (over many CONTINUE records in .xls; Excel's limit is 32,767
        // characters), line breaks, escapes.
        const QString longPath = dir.filePath(QStringLiteral("long.") + formatExtension(f));
        QString huge;
        // 32767 characters is exactly the per-cell limit, so this case sits right at it.
        for (int i = 0; i < 32767; ++i)
            huge.append(QChar(0x4E00 + (i % 700)));
        ExportTable t;
        t.columns = {{QStringLiteral("长"), ColumnKind::Text}, {QStringLiteral("短"), ColumnKind::Text}};
        t.rows = rowsFromList({{huge, QStringLiteral("后")}, {QString(20000, QLatin1Char('z')), QStringLiteral("末")},
                               {QStringLiteral(" 两行\r\n文本 "), QStringLiteral("_x0041_ & <b>")}});
        QVERIFY(exportTable(t, longPath, f).ok());
        QProcess p2;
        p2.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                           dir.path(), longPath});
        QVERIFY(p2.waitForFinished(180000));
        const QList<QStringList> longRows = parseCsv(QString::fromUtf8(fileBytes(dir.filePath(QStringLiteral("long.csv")))));
        // The title row plus the three data rows.
        QCOMPARE(longRows.size(), 4);
        QCOMPARE(longRows.at(1).at(0), huge);
        QCOMPARE(longRows.at(1).at(1), QStringLiteral("后"));
        QCOMPARE(longRows.at(2).at(0), QString(20000, QLatin1Char('z')));
        QCOMPARE(longRows.at(2).at(1), QStringLiteral("末"));
        // Only the inner line break is checked, since the surrounding blanks are trimmed before
        // comparing.
        QCOMPARE(longRows.at(3).at(0).trimmed(), QStringLiteral("两行\n文本")); // LibreOffice's CSV writes LF
        QCOMPARE(longRows.at(3).at(1), QStringLiteral("_x0041_ & <b>"));
    }
};

// Tests run without a GUI application object, since no widgets are used.
QTEST_GUILESS_MAIN(TestSheetWriters)
#include "tst_sheetwriters.moc"
