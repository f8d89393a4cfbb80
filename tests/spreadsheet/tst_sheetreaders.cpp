// The import readers: value conversions, an .xlsx fixture made by libxlsxwriter,
// CSV encodings, and the error cases.
#include "SheetTestUtil.h"

#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/spreadsheet/XlsWriter.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zip.h>

using namespace tabulon::spreadsheet;
using namespace sheettest;

namespace {

// A workbook with the sheets "数据" and "Sheet1" (second), written by libxlsxwriter
// in its default mode (shared strings).
void makeFixture(const QString &path)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *other = workbook_add_worksheet(wb, "数据");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(wb);
    format_set_num_format(dateTime, "yyyy/m/d h:mm:ss");
    lxw_format *time = workbook_add_format(wb);
    format_set_num_format(time, "hh:mm:ss");
    lxw_format *fixed = workbook_add_format(wb);
    format_set_num_format(fixed, "0.00");
    lxw_format *builtinDate = workbook_add_format(wb);
    format_set_num_format_index(builtinDate, 14);
    lxw_format *text = workbook_add_format(wb);
    format_set_num_format(text, "@");

    worksheet_write_string(other, 0, 0, "not this sheet", nullptr);

    const char *titles[] = {"客户名称", "数量", "编码", "日期", "时间", "有效", "公式", "内联"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    worksheet_write_string(ws, 1, 0, "中国石化", nullptr);
    worksheet_write_number(ws, 1, 1, 12.0, fixed);
    worksheet_write_string(ws, 1, 2, "0805", text);
    worksheet_write_number(ws, 1, 3, 45000, date);               // 2023-03-15
    worksheet_write_number(ws, 1, 4, 0.5, time);                 // 12:00:00
    worksheet_write_boolean(ws, 1, 5, 1, nullptr);
    worksheet_write_formula_str(ws, 1, 6, "=A2&\"!\"", nullptr, "中国石化!");
    worksheet_write_string(ws, 1, 7, "_x0041_", nullptr);        // libxlsxwriter 1.1 writes it as is: an escape of "A"

    worksheet_write_string(ws, 2, 0, "Tom & \"Jerry\" <x>", nullptr);
    worksheet_write_number(ws, 2, 1, 3.25, nullptr);
    worksheet_write_number(ws, 2, 2, 805, nullptr);
    worksheet_write_number(ws, 2, 3, 60, builtinDate);           // Excel's 1900-02-29
    worksheet_write_number(ws, 2, 4, 1.0 / 3.0, time);           // 08:00:00
    worksheet_write_boolean(ws, 2, 5, 0, nullptr);
    worksheet_write_number(ws, 2, 6, 45000.75, dateTime);        // 2023-03-15 18:00:00

    worksheet_write_number(ws, 4, 1, 0.1 + 0.2, nullptr);        // row 5; row 4 left empty
    worksheet_write_number(ws, 4, 2, 1e20, nullptr);
    worksheet_write_number(ws, 4, 3, 1, builtinDate);            // 1900-01-01
    worksheet_write_number(ws, 4, 4, 61, builtinDate);           // 1900-03-01
    worksheet_write_number(ws, 4, 5, -7, nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

// An .xlsx package whose sheet Sheet1 holds the given sheetData XML.
void writeRawXlsx(const QString &path, const QByteArray &sheetData)
{
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                             "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + sheetData + "</sheetData></worksheet>";
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    for (const auto &[name, bytes] : {std::pair{"xl/workbook.xml", &workbook}, std::pair{"xl/_rels/workbook.xml.rels", &rels},
                                      std::pair{"xl/worksheets/sheet1.xml", &sheet}}) {
        zip_source_t *src = zip_source_buffer(za, bytes->constData(), zip_uint64_t(bytes->size()), 0);
        QVERIFY(zip_file_add(za, name, src, 0) >= 0);
    }
    QCOMPARE(zip_close(za), 0);
}

} // namespace

class TestSheetReaders : public QObject {
    Q_OBJECT

private slots:
    void excelSerials_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0 << "1900-01-01 00:00:00";
        QTest::newRow("59") << 59.0 << "1900-02-28 00:00:00";
        QTest::newRow("60 (1900-02-29)") << 60.0 << "1900-02-28 00:00:00";
        QTest::newRow("61") << 61.0 << "1900-03-01 00:00:00";
        QTest::newRow("noon") << 45000.5 << "2023-03-15 12:00:00";
        QTest::newRow("rounding") << 45000.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0 << "2023-03-15 10:15:30";
        QTest::newRow("just before midnight") << 45000.9999999 << "2023-03-16 00:00:00";
        QTest::newRow("1999-12-31") << 36525.0 << "1999-12-31 00:00:00";
    }
    void excelSerials()
    {
        QFETCH(double, serial);
        QFETCH(QString, text);
        QCOMPARE(excelSerialText(serial, false, false), text);
    }

    void excelSerialRoundTrip()
    {
        for (const QDateTime &dt : {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QDateTime(QDate(1900, 2, 28), QTime(13, 0)),
                                    QDateTime(QDate(1900, 3, 1), QTime(0, 0, 1)),
                                    QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))}) {
            const auto serial = excelSerialFromDateTime(dt);
            QVERIFY(serial);
            QCOMPARE(*dateTimeFromExcelSerial(*serial), dt);
        }
        QCOMPARE(*excelSerialFromDateTime(QDateTime(QDate(1900, 3, 1), QTime(0, 0))), 61.0);
        QCOMPARE(*excelSerialFromDateTime(QDateTime(QDate(1900, 2, 28), QTime(0, 0))), 59.0);
        QVERIFY(!excelSerialFromDateTime(QDateTime(QDate(1899, 12, 31), QTime(0, 0))));
        QCOMPARE(excelSerialText(0.25, false, true), QStringLiteral("06:00:00"));
        QCOMPARE(excelSerialText(0, true, false), QStringLiteral("1904-01-01 00:00:00"));
        QCOMPARE(excelSerialText(-1, false, false), QStringLiteral("-1"));
    }

    void numbers()
    {
        QCOMPARE(numberText(12.0), QStringLiteral("12"));
        QCOMPARE(numberText(-0.0), QStringLiteral("0"));
        QCOMPARE(numberText(3.14), QStringLiteral("3.14"));
        QCOMPARE(numberText(0.1 + 0.2), QStringLiteral("0.3"));
        QCOMPARE(numberText(123456789012.0), QStringLiteral("123456789012"));
        QCOMPARE(numberText(1e20), QStringLiteral("1e+20"));
        QCOMPARE(numberText(-7.5), QStringLiteral("-7.5"));
    }

    void fixedTwoDecimals_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("as written, not as stored") << 2.675 << QStringLiteral("2.68");
        QTest::newRow("carry") << 9.995 << QStringLiteral("10.00");
        QTest::newRow("negative") << -3.14159 << QStringLiteral("-3.14");
        QTest::newRow("negative zero") << -0.001 << QStringLiteral("0.00");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12.00");
    }
    void fixedTwoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(fixed2Text(value), text);
        QCOMPARE(shownText(ColumnKind::Float, value), text);
    }

    // The text formats' cells straight from the database's values show what
    // the same values show as QVariants.
    void rawCellsShowAsValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("type");
        QTest::addColumn<qlonglong>("integer");
        QTest::addColumn<double>("real");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        const int Text = int(ColumnKind::Text), Int = int(ColumnKind::Integer), Float = int(ColumnKind::Float),
                  Date = int(ColumnKind::DateTime), Bool = int(ColumnKind::Boolean);
        QTest::newRow("null") << Float << int(RawCell::Null) << 0LL << 0.0 << QByteArray() << QString();
        QTest::newRow("text") << Text << int(RawCell::Text) << 0LL << 0.0 << QByteArray("东方, \"红\"") << "东方, \"红\"";
        QTest::newRow("text of a number") << Text << int(RawCell::Integer) << -42LL << 0.0 << QByteArray() << "-42";
        QTest::newRow("text of a fraction") << Text << int(RawCell::Real) << 0LL << 0.1 << QByteArray() << "0.1";
        QTest::newRow("integer") << Int << int(RawCell::Integer) << 1234567LL << 0.0 << QByteArray() << "1234567";
        QTest::newRow("integer as real") << Int << int(RawCell::Real) << 0LL << -2.5 << QByteArray() << "-3";
        QTest::newRow("integer beyond 2^53") << Int << int(RawCell::Integer) << 9007199254740993LL << 0.0 << QByteArray()
                                             << "9.00719925474099e+15";
        QTest::newRow("integer as text") << Int << int(RawCell::Text) << 0LL << 0.0 << QByteArray("12a") << "12a";
        QTest::newRow("float") << Float << int(RawCell::Real) << 0LL << 2.675 << QByteArray() << "2.68";
        QTest::newRow("float carry") << Float << int(RawCell::Real) << 0LL << 999.995 << QByteArray() << "1000.00";
        QTest::newRow("float negative zero") << Float << int(RawCell::Real) << 0LL << -0.004 << QByteArray() << "0.00";
        QTest::newRow("float of an integer") << Float << int(RawCell::Integer) << -7LL << 0.0 << QByteArray() << "-7.00";
        QTest::newRow("float as text") << Float << int(RawCell::Text) << 0LL << 0.0 << QByteArray(" 3.14159 ") << "3.14";
        QTest::newRow("date-time") << Date << int(RawCell::Text) << 0LL << 0.0 << QByteArray("2024-03-05 14:30:00")
                                   << "2024-03-05 14:30:00";
        QTest::newRow("date only") << Date << int(RawCell::Text) << 0LL << 0.0 << QByteArray("2024-03-05") << "2024-03-05 00:00:00";
        QTest::newRow("no date") << Date << int(RawCell::Text) << 0LL << 0.0 << QByteArray("2024-02-30 00:00:00")
                                 << "2024-02-30 00:00:00";
        QTest::newRow("true") << Bool << int(RawCell::Integer) << 1LL << 0.0 << QByteArray() << "True";
        QTest::newRow("false") << Bool << int(RawCell::Integer) << 0LL << 0.0 << QByteArray() << "False";
        QTest::newRow("boolean as text") << Bool << int(RawCell::Text) << 0LL << 0.0 << QByteArray("TRUE") << "True";
    }
    void rawCellsShowAsValues()
    {
        QFETCH(int, kind);
        QFETCH(int, type);
        QFETCH(qlonglong, integer);
        QFETCH(double, real);
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        RawCell cell;
        cell.type = RawCell::Type(type);
        cell.integer = integer;
        cell.real = real;
        cell.text = text;
        QByteArray out;
        appendShownText(out, ColumnKind(kind), cell);
        QCOMPARE(QString::fromUtf8(out), shown);
        QCOMPARE(QString::fromUtf8(out), shownText(ColumnKind(kind), rawValue(cell)));
    }

    void dateFormats()
    {
        bool timeOnly = true;
        QVERIFY(isDateFormatCode(QStringLiteral("yyyy-mm-dd"), &timeOnly));
        QVERIFY(!timeOnly);
        QVERIFY(isDateFormatCode(QStringLiteral("[$-F800]dddd, mmmm dd, yyyy")));
        QVERIFY(isDateFormatCode(QStringLiteral("h:mm AM/PM"), &timeOnly));
        QVERIFY(timeOnly);
        QVERIFY(isDateFormatCode(QStringLiteral("[h]:mm:ss"), &timeOnly));
        QVERIFY(timeOnly);
        QVERIFY(isDateFormatCode(QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")));
        QVERIFY(!isDateFormatCode(QStringLiteral("General")));
        QVERIFY(!isDateFormatCode(QStringLiteral("0.00")));
        QVERIFY(!isDateFormatCode(QStringLiteral("[Red]#,##0.00;[Blue]-#,##0.00")));
        QVERIFY(!isDateFormatCode(QStringLiteral("\"days\" 0")));
        QVERIFY(!isDateFormatCode(QStringLiteral("0.00E+00")));
        QVERIFY(isBuiltinDateFormat(14));
        QVERIFY(isBuiltinDateFormat(22));
        QVERIFY(isBuiltinDateFormat(20, &timeOnly) && timeOnly);
        QVERIFY(!isBuiltinDateFormat(2));
        QVERIFY(!isBuiltinDateFormat(49));
    }

    void freeXlDates()
    {
        QCOMPARE(normaliseFreeXlDate(QStringLiteral("2023-03-15")), QStringLiteral("2023-03-15 00:00:00"));
        QCOMPARE(normaliseFreeXlDate(QStringLiteral("2023-03-15 18:00:00")), QStringLiteral("2023-03-15 18:00:00"));
        QCOMPARE(normaliseFreeXlDate(QStringLiteral("1900-02-29")), QStringLiteral("1900-02-28 00:00:00"));
        QCOMPARE(normaliseFreeXlDate(QStringLiteral("2023-03-15 24:00:00")), QStringLiteral("2023-03-16 00:00:00"));
        QCOMPARE(normaliseFreeXlDate(QStringLiteral("08:00:00")), QStringLiteral("08:00:00"));
    }

    void xlsxFixture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fixture.xlsx"));
        makeFixture(path);
        SheetData data;
        const SheetError e = readXlsx(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(data.titles, (QStringList{QStringLiteral("客户名称"), QStringLiteral("数量"), QStringLiteral("编码"),
                                           QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("有效"),
                                           QStringLiteral("公式"), QStringLiteral("内联")}));
        QCOMPARE(data.rows.size(), 4);
        QCOMPARE(data.rows.at(0), (QStringList{QStringLiteral("中国石化"), QStringLiteral("12"), QStringLiteral("0805"),
                                               QStringLiteral("2023-03-15 00:00:00"), QStringLiteral("12:00:00"),
                                               QStringLiteral("True"), QStringLiteral("中国石化!"),
                                               QStringLiteral("A")}));
        QCOMPARE(data.rows.at(1), (QStringList{QStringLiteral("Tom & \"Jerry\" <x>"), QStringLiteral("3.25"),
                                               QStringLiteral("805"), QStringLiteral("1900-02-28 00:00:00"),
                                               QStringLiteral("08:00:00"), QStringLiteral("False"),
                                               QStringLiteral("2023-03-15 18:00:00"), QString()}));
        QCOMPARE(data.rows.at(2), QStringList(8)); // the empty row in between is kept
        QCOMPARE(data.rows.at(3), (QStringList{QString(), QStringLiteral("0.3"), QStringLiteral("1e+20"),
                                               QStringLiteral("1900-01-01 00:00:00"),
                                               QStringLiteral("1900-03-01 00:00:00"), QStringLiteral("-7"), QString(),
                                               QString()}));
        // By content, whatever the extension says.
        const QString renamed = dir.filePath(QStringLiteral("really-xlsx.xls"));
        QVERIFY(QFile::copy(path, renamed));
        SheetData again;
        QVERIFY(readSheetFile(renamed, again).ok());
        QCOMPARE(again.rows, data.rows);
        // Another sheet by name.
        SheetData other;
        QVERIFY(readXlsx(path, other, QStringLiteral("数据")).ok());
        QCOMPARE(other.titles, QStringList{QStringLiteral("not this sheet")});
        // The sheet name is matched without regard to case.
        QVERIFY(readXlsx(path, other, QStringLiteral("SHEET1")).ok());
        QCOMPARE(other.rows.size(), 4);
    }

    // Cell and row references beyond a sheet's limits (or before its first row)
    // are left out; the cells within them are read.
    void referencesOutsideTheSheet_data()
    {
        QTest::addColumn<QByteArray>("cells");
        QTest::newRow("row number too large")
            << QByteArray("<row r=\"99999999999\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>");
        QTest::newRow("cell row too large")
            << QByteArray("<row r=\"2\"><c r=\"A99999999999\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
        QTest::newRow("column letters overflow")
            << QByteArray("<row r=\"2\"><c r=\"AAAAAAAAAAAAAAAAAAAAB2\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
        QTest::newRow("column beyond XFD")
            << QByteArray("<row r=\"2\"><c r=\"XFE2\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
        QTest::newRow("not Latin letters")
            << QByteArray("<row r=\"2\"><c r=\"\xE7\x94\xB2" "2\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
        QTest::newRow("cell before any row") << QByteArray("<c t=\"inlineStr\"><is><t>x</t></is></c>");
    }
    void referencesOutsideTheSheet()
    {
        QFETCH(QByteArray, cells);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.xlsx"));
        writeRawXlsx(path, cells + "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>");
        SheetData data;
        const SheetError e = readXlsx(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(data.titles, (QStringList{QString(), QStringLiteral("名称")}));
        QVERIFY(data.rows.isEmpty());
    }

    void xlsTypedCells()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("typed.xls"));
        XlsWriter w;
        QVERIFY(w.addSheet(QStringLiteral("Other")).ok());
        QVERIFY(w.writeString(0, 0, QStringLiteral("x")).ok());
        QVERIFY(w.addSheet(QStringLiteral("Sheet1")).ok());
        QVERIFY(w.writeString(0, 0, QStringLiteral("编码")).ok());
        QVERIFY(w.writeString(0, 1, QStringLiteral("日期")).ok());
        QVERIFY(w.writeString(0, 3, QStringLiteral("数")).ok());
        QVERIFY(w.writeString(1, 0, QStringLiteral("0805")).ok());
        QVERIFY(w.writeNumber(1, 1, 60, XlsWriter::DateTime).ok());
        QVERIFY(w.writeNumber(1, 3, 12.0).ok());
        QVERIFY(w.writeNumber(2, 1, 45000.75, XlsWriter::DateTime).ok());
        QVERIFY(w.writeNumber(2, 3, 0.1 + 0.2, XlsWriter::Fixed2).ok());
        QVERIFY(w.save(path).ok());
        SheetData data;
        const SheetError e = readSheetFile(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(data.titles, (QStringList{QStringLiteral("编码"), QStringLiteral("日期"), QString(), QStringLiteral("数")}));
        QCOMPARE(data.rows.size(), 2);
        QCOMPARE(data.rows.at(0), (QStringList{QStringLiteral("0805"), QStringLiteral("1900-02-28 00:00:00"), QString(),
                                               QStringLiteral("12")}));
        QCOMPARE(data.rows.at(1), (QStringList{QString(), QStringLiteral("2023-03-15 18:00:00"), QString(),
                                               QStringLiteral("0.3")}));
    }

    void csvEncodings()
    {
        QTemporaryDir dir;
        const QString utf8 = dir.filePath(QStringLiteral("u.csv"));
        writeBytes(utf8, QStringLiteral("名称,编码\n中文,0805\n\"a\"\"b\",\"x,\ny\"").toUtf8());
        SheetData data;
        QVERIFY(readCsv(utf8, data).ok());
        QCOMPARE(data.titles, (QStringList{QStringLiteral("名称"), QStringLiteral("编码")}));
        QCOMPARE(data.rows, (QList<QStringList>{{QStringLiteral("中文"), QStringLiteral("0805")},
                                                {QStringLiteral("a\"b"), QStringLiteral("x,\ny")}}));

        const QString bom = dir.filePath(QStringLiteral("b.csv"));
        writeBytes(bom, QByteArray("\xEF\xBB\xBF") + QStringLiteral("名称\r\n中文\r\n\r\n").toUtf8());
        QVERIFY(readCsv(bom, data).ok());
        QCOMPARE(data.titles, QStringList{QStringLiteral("名称")});
        QCOMPARE(data.rows, QList<QStringList>{{QStringLiteral("中文")}});

        // GB18030 (GBK) bytes: 中文 = D6 D0 CE C4, 编码 = B1 E0 C2 EB.
        const QString gbk = dir.filePath(QStringLiteral("g.csv"));
        writeBytes(gbk, QByteArray("\xB1\xE0\xC2\xEB,n\r\n\xD6\xD0\xCE\xC4,1\r\n"));
        QVERIFY(readCsv(gbk, data).ok());
        QCOMPARE(data.titles, (QStringList{QStringLiteral("编码"), QStringLiteral("n")}));
        QCOMPARE(data.rows, QList<QStringList>{(QStringList{QStringLiteral("中文"), QStringLiteral("1")})});
        QCOMPARE(decodeText(QByteArray("\xFF\xFE") + QByteArray("A\0B\0", 4)), QStringLiteral("AB"));
    }

    void errors()
    {
        QTemporaryDir dir;
        SheetData data;
        const QString missing = dir.filePath(QStringLiteral("missing.xls"));
        QCOMPARE(readSheetFile(missing, data).code, SheetError::NotFound);
        QCOMPARE(readXls(missing, data).code, SheetError::NotFound);
        QCOMPARE(readXlsx(missing, data).code, SheetError::NotFound);
        QCOMPARE(readCsv(missing, data).code, SheetError::NotFound);
        QVERIFY(readXls(missing, data).message.contains(QStringLiteral("missing.xls")));

        const QString text = dir.filePath(QStringLiteral("text.xls"));
        writeBytes(text, "this is not a workbook\r\n");
        QCOMPARE(readSheetFile(text, data).code, SheetError::NotAWorkbook);
        QCOMPARE(readXls(text, data).code, SheetError::NotAWorkbook);
        QCOMPARE(readXlsx(text, data).code, SheetError::NotAWorkbook);
        QVERIFY(!readSheetFile(text, data).message.isEmpty());

        // A zip that is no workbook.
        const QString zipPath = dir.filePath(QStringLiteral("other.xlsx"));
        int err = 0;
        zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, &err);
        QVERIFY(za);
        static const char hello[] = "hello";
        zip_source_t *src = zip_source_buffer(za, hello, 5, 0);
        QVERIFY(zip_file_add(za, "hello.txt", src, 0) >= 0);
        QCOMPARE(zip_close(za), 0);
        QCOMPARE(readSheetFile(zipPath, data).code, SheetError::NotAWorkbook);

        // An OLE2 document without a workbook stream: a damaged workbook.
        const QString truncated = dir.filePath(QStringLiteral("truncated.xls"));
        XlsWriter w;
        QVERIFY(w.save(dir.filePath(QStringLiteral("good.xls"))).ok());
        writeBytes(truncated, fileBytes(dir.filePath(QStringLiteral("good.xls"))).left(600));
        const SheetError t = readSheetFile(truncated, data);
        QVERIFY(!t.ok());
        QVERIFY(!t.message.isEmpty());

        // Workbooks without a sheet named Sheet1.
        const QString noSheetXls = dir.filePath(QStringLiteral("nosheet.xls"));
        XlsWriter w2;
        QVERIFY(w2.addSheet(QStringLiteral("数据")).ok());
        QVERIFY(w2.writeString(0, 0, QStringLiteral("a")).ok());
        QVERIFY(w2.save(noSheetXls).ok());
        SheetError e = readSheetFile(noSheetXls, data);
        QCOMPARE(e.code, SheetError::NoSuchSheet);
        QVERIFY(e.message.contains(QStringLiteral("Sheet1")));

        const QString noSheetXlsx = dir.filePath(QStringLiteral("nosheet.xlsx"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(noSheetXlsx).constData());
        worksheet_write_string(workbook_add_worksheet(wb, "数据"), 0, 0, "a", nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
        e = readSheetFile(noSheetXlsx, data);
        QCOMPARE(e.code, SheetError::NoSuchSheet);
        QVERIFY(e.message.contains(QStringLiteral("Sheet1")));
    }

    void deliveredTemplate()
    {
        const QString source = qEnvironmentVariable("TABULON_SOURCE_DIR")
            + QStringLiteral("/platform/spreadsheet/templates/工作表.xls");
        QStringList names;
        const SheetError e = sheetNames(source, names);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(names, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        SheetData data;
        QVERIFY(readSheetFile(source, data).ok());
        QVERIFY(data.titles.isEmpty());
        // The build's installation carries the same file (copied by data/CMakeLists.txt).
        const QString installed = qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/files/工作表.xls");
        if (QFileInfo::exists(installed))
            QCOMPARE(fileBytes(installed), fileBytes(source));
    }
};

QTEST_GUILESS_MAIN(TestSheetReaders)
#include "tst_sheetreaders.moc"
