// The import readers: value conversions, an .xlsx fixture made by libxlsxwriter,
// .xls and .xlsx fixtures made by LibreOffice and openpyxl (fixtures/make_fixtures.py),
// BIFF8 records written here byte by byte, CSV encodings and checks, and the error cases.
#include "SheetTestUtil.h"

#include "platform/spreadsheet/BiffRecords.h"
#include "platform/spreadsheet/ExcelValues.h"
#include "platform/spreadsheet/ExportWriters.h"
#include "platform/spreadsheet/SheetReaders.h"
#include "platform/spreadsheet/XlsReader.h"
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
    // Sheet1 is added second, after "数据", so a reader that is not given a sheet name has to find
    // Sheet1 by name rather than take the first sheet.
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
    // Only the built-in format number is set here, with no format code, so the reader must know
    // from the number alone that the cell is a date.
    format_set_num_format_index(builtinDate, 14);
    lxw_format *text = workbook_add_format(wb);
    // The text format "@" keeps "0805" as a string with its leading zero; row 3 writes 805 as a
    // number in the same column to contrast with it.
    format_set_num_format(text, "@");

    // The whole other sheet is this one cell, so reading "数据" gives the titles {"not this sheet"}.
    worksheet_write_string(other, 0, 0, "not this sheet", nullptr);

    // Row 0 holds the eight titles that xlsxFixture expects as data.titles.
    const char *titles[] = {"客户名称", "数量", "编码", "日期", "时间", "有效", "公式", "内联"};
    for (int c = 0; c < 8; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    worksheet_write_string(ws, 1, 0, "中国石化", nullptr);
    // The "0.00" format is not applied on import: xlsxFixture expects "12" here, not "12.00".
    worksheet_write_number(ws, 1, 1, 12.0, fixed);
    worksheet_write_string(ws, 1, 2, "0805", text);
    // A date-only format still reads back with a time part, as "2023-03-15 00:00:00".
    worksheet_write_number(ws, 1, 3, 45000, date);               // 2023-03-15
    // A time-only format reads back without a date, as "12:00:00".
    worksheet_write_number(ws, 1, 4, 0.5, time);                 // 12:00:00
    worksheet_write_boolean(ws, 1, 5, 1, nullptr);
    // The formula comes with its cached string result, and the reader returns that result,
    // "中国石化!", not the formula text.
    worksheet_write_formula_str(ws, 1, 6, "=A2&\"!\"", nullptr, "中国石化!");
    // The reader turns the _xHHHH_ escape into its character, so the expected cell is "A".
    worksheet_write_string(ws, 1, 7, "_x0041_", nullptr);        // libxlsxwriter 1.1 writes it as is: an escape of "A"

    // The writer escapes the ampersand, the quotes and the angle brackets in the XML, and the
    // reader must give back the original text.
    worksheet_write_string(ws, 2, 0, "Tom & \"Jerry\" <x>", nullptr);
    worksheet_write_number(ws, 2, 1, 3.25, nullptr);
    worksheet_write_number(ws, 2, 2, 805, nullptr);
    // The built-in date format 14 on serial 60 must read as 1900-02-28, the same as the serial
    // tests expect.
    worksheet_write_number(ws, 2, 3, 60, builtinDate);           // Excel's 1900-02-29
    // One third of a day is 8 hours, so 1/3 must show as 08:00:00 even though it is not exact in
    // binary.
    worksheet_write_number(ws, 2, 4, 1.0 / 3.0, time);           // 08:00:00
    worksheet_write_boolean(ws, 2, 5, 0, nullptr);
    worksheet_write_number(ws, 2, 6, 45000.75, dateTime);        // 2023-03-15 18:00:00

    // 0.1 + 0.2 is stored as 0.30000000000000004 and must read back as "0.3".
    worksheet_write_number(ws, 4, 1, 0.1 + 0.2, nullptr);        // row 5; row 4 left empty
    // 1e20 is too large for plain digits and reads back as "1e+20".
    worksheet_write_number(ws, 4, 2, 1e20, nullptr);
    worksheet_write_number(ws, 4, 3, 1, builtinDate);            // 1900-01-01
    // Serials 1 and 61 sit on each side of the 1900 leap-year gap tested in excelSerials.
    worksheet_write_number(ws, 4, 4, 61, builtinDate);           // 1900-03-01
    worksheet_write_number(ws, 4, 5, -7, nullptr);
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

// An .xlsx package whose sheet Sheet1 holds the given sheetData XML.
void writeRawXlsx(const QString &path, const QByteArray &sheetData)
{
    // The package has just three entries: the workbook, its relationships and one sheet. The tests
    // that use it expect readXlsx to succeed (or to fail only for the reason they test), so these
    // three entries are enough for the reader.
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    // The caller's sheetData bytes go into the XML as they are, so tests can supply malformed or
    // out-of-range references.
    const QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas."
                             "openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + sheetData + "</sheetData></worksheet>";
    int err = 0;
    // ZIP_TRUNCATE replaces any file already at the path.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    // The pairs hold pointers to the local byte arrays. zip_source_buffer reads those buffers only
    // when zip_close writes the archive, so the arrays must stay alive until then.
    for (const auto &[name, bytes] : {std::pair{"xl/workbook.xml", &workbook}, std::pair{"xl/_rels/workbook.xml.rels", &rels},
                                      std::pair{"xl/worksheets/sheet1.xml", &sheet}}) {
        // A freep argument of 0 tells libzip not to free the buffer; the QByteArray still owns it.
        zip_source_t *src = zip_source_buffer(za, bytes->constData(), zip_uint64_t(bytes->size()), 0);
        QVERIFY(zip_file_add(za, name, src, 0) >= 0);
    }
    // zip_close is where the entries are actually compressed and written, so a failure to write
    // shows up here.
    QCOMPARE(zip_close(za), 0);
}

QString fixture(const QString &name)
{
    // TABULON_SOURCE_DIR must point at the source tree, because the committed fixtures are read
    // from it rather than generated.
    return qEnvironmentVariable("TABULON_SOURCE_DIR") + QStringLiteral("/tests/spreadsheet/fixtures/") + name;
}

// The text of the long-text fixture (make_fixtures.py writes the same).
QString longMixedText(int n)
{
    // Each piece is 39 characters, all in the BMP, so QString::size counts characters. The loop
    // repeats the piece until it reaches at least n characters and then cuts, so the cut can fall
    // inside a piece.
    const QString piece = QStringLiteral("Tabulon 数据导入 ABC 中文与Latin混合 0123456789 ");
    QString s;
    while (s.size() < n)
        s += piece;
    return s.left(n);
}

// A BIFF8 Workbook stream built record by record: the globals (with the given extra
// records before the sheet's BOUNDSHEET) and one sheet "Sheet1" holding `cells`.
QByteArray biffStream(const QByteArray &globals, const QByteArray &cells)
{
    using namespace biff;
    // Each BOF body is the version 0x0600 followed by the kind and 12 zero bytes. This stream uses
    // kind 0x0005 to open the globals and kind 0x0010 to open the sheet.
    auto bof = [](quint16 kind) {
        QByteArray b;
        putU16(b, 0x0600);
        putU16(b, kind);
        putU32(b, 0);
        putU32(b, 0);
        putU32(b, 0);
        QByteArray r;
        putRecord(r, rtBOF, b);
        return r;
    };
    QByteArray head = bof(0x0005) + globals;
    // The BOUNDSHEET body is a 4-byte stream position of the sheet's BOF, two flag bytes left at
    // zero, and then the sheet name.
    QByteArray sheetRecord;
    {
        QByteArray b;
        putU32(b, 0); // set below
        putU8(b, 0);
        putU8(b, 0);
        putShortXLUnicodeString(b, QStringLiteral("Sheet1"));
        putRecord(sheetRecord, rtBoundSheet, b);
    }
    QByteArray eof;
    putRecord(eof, rtEOF, QByteArray());
    QByteArray out = head + sheetRecord + eof;
    // The sheet's BOF is appended right after the globals' EOF, so its position is out.size(). The
    // position field sits 4 bytes into the BOUNDSHEET record, past the record header, which is why
    // head.size() + 4 is used.
    setU32(out, head.size() + 4, quint32(out.size()));
    // The same 4-byte EOF record closes both substreams. xlsDamaged cuts it off the end with
    // chopped(4) to test a sheet that has no EOF.
    return out + bof(0x0010) + cells + eof;
}

QByteArray record(quint16 type, const QByteArray &body)
{
    QByteArray r;
    biff::putRecord(r, type, body);
    return r;
}

// A cell record: row, column, XF, then the rest.
QByteArray cell(quint16 type, quint16 row, quint16 col, const QByteArray &rest, quint16 xf = 15)
{
    QByteArray b;
    biff::putU16(b, row);
    biff::putU16(b, col);
    biff::putU16(b, xf);
    return record(type, b + rest);
}

QByteArray u16(quint16 v)
{
    QByteArray b;
    biff::putU16(b, v);
    return b;
}

QByteArray u32(quint32 v)
{
    QByteArray b;
    biff::putU32(b, v);
    return b;
}

// Collects each row's cells, and optionally its row number, until next() returns false. That
// happens both at the end and on an error, so callers check error() afterwards.
QList<QStringList> streamRows(SheetStream &s, QList<qint64> *numbers = nullptr)
{
    QList<QStringList> rows;
    SheetRow row;
    while (s.next(row)) {
        rows.append(row.cells);
        if (numbers)
            numbers->append(row.number);
    }
    return rows;
}

} // namespace

// Each slot tests one reader area: value conversion helpers, .xlsx and .xls reading, hand-built
// BIFF8 records, damaged input, CSV parsing and encodings, and file-level errors.
class TestSheetReaders : public QObject {
    Q_OBJECT

private slots:
    // The expected texts follow Excel's 1900 system: serial 1 is 1900-01-01, and serial 60 is the
    // nonexistent 1900-02-29, which is shown as 1900-02-28 so that serial 61 lands on 1900-03-01.
    void excelSerials_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1.0 << "1900-01-01 00:00:00";
        QTest::newRow("59") << 59.0 << "1900-02-28 00:00:00";
        QTest::newRow("60 (1900-02-29)") << 60.0 << "1900-02-28 00:00:00";
        QTest::newRow("61") << 61.0 << "1900-03-01 00:00:00";
        QTest::newRow("noon") << 45000.5 << "2023-03-15 12:00:00";
        // 10:15:30 is 36930 seconds, or 36930/86400 = 0.4274305… of a day, which is not exact in
        // binary; the reader must round to the nearest second rather than truncate.
        QTest::newRow("rounding") << 45000.0 + (10 * 3600 + 15 * 60 + 30) / 86400.0 << "2023-03-15 10:15:30";
        // 0.9999999 of a day is 86399.99136 seconds, which rounds up to 86400, so the text rolls
        // over to the next day.
        QTest::newRow("just before midnight") << 45000.9999999 << "2023-03-16 00:00:00";
        QTest::newRow("1999-12-31") << 36525.0 << "1999-12-31 00:00:00";
    }
    void excelSerials()
    {
        QFETCH(double, serial);
        QFETCH(QString, text);
        // As excelSerialRoundTrip shows, the first flag selects the 1904 system and the second
        // selects time-only output.
        QCOMPARE(excelSerialText(serial, false, false), text);
    }

    void excelSerialRoundTrip()
    {
        // The instants straddle the phantom 1900-02-29, and one is the real 2024-02-29, so the
        // round trip must skip serial 60 in both directions.
        for (const QDateTime &dt : {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QDateTime(QDate(1900, 2, 28), QTime(13, 0)),
                                    QDateTime(QDate(1900, 3, 1), QTime(0, 0, 1)),
                                    QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))}) {
            const auto serial = excelSerialFromDateTime(dt);
            QVERIFY(serial);
            QCOMPARE(*dateTimeFromExcelSerial(*serial), dt);
        }
        // 1900-03-01 maps to 61, not 60, so dates after the gap count the phantom day.
        QCOMPARE(*excelSerialFromDateTime(QDateTime(QDate(1900, 3, 1), QTime(0, 0))), 61.0);
        QCOMPARE(*excelSerialFromDateTime(QDateTime(QDate(1900, 2, 28), QTime(0, 0))), 59.0);
        // There is no serial before 1900-01-01, so the optional comes back empty.
        QVERIFY(!excelSerialFromDateTime(QDateTime(QDate(1899, 12, 31), QTime(0, 0))));
        QCOMPARE(excelSerialText(0.25, false, true), QStringLiteral("06:00:00"));
        // In the 1904 system, serial 0 is 1904-01-01.
        QCOMPARE(excelSerialText(0, true, false), QStringLiteral("1904-01-01 00:00:00"));
        // A negative serial is not treated as a date; it is shown as a plain number.
        QCOMPARE(excelSerialText(-1, false, false), QStringLiteral("-1"));
    }

    void numbers()
    {
        // The expected texts match 15 significant digits with trailing zeros dropped, for example
        // 0.30000000000000004 becomes "0.3" and 1e20 becomes "1e+20". Negative zero loses its
        // sign.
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
        // 2.675 is stored as 2.67499999…, so rounding the binary value would give 2.67. The
        // expected "2.68" means rounding starts from the shortest decimal form.
        QTest::newRow("as written, not as stored") << 2.675 << QStringLiteral("2.68");
        // The rounding carries into a new digit, giving 10.00.
        QTest::newRow("carry") << 9.995 << QStringLiteral("10.00");
        QTest::newRow("negative") << -3.14159 << QStringLiteral("-3.14");
        // -0.001 rounds to zero and must not show as "-0.00".
        QTest::newRow("negative zero") << -0.001 << QStringLiteral("0.00");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12.00");
    }
    void fixedTwoDecimals()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(fixed2Text(value), text);
        // shownText for a Float column must agree with fixed2Text for every row.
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
        // Each row gives a column kind, a raw database cell, and the text it must show. The same
        // text is checked on both the raw path and the QVariant path.
        QTest::newRow("null") << Float << int(RawCell::Null) << 0LL << 0.0 << QByteArray() << QString();
        QTest::newRow("text") << Text << int(RawCell::Text) << 0LL << 0.0 << QByteArray("东方, \"红\"") << "东方, \"红\"";
        // The malformed bytes must come out exactly as QString::fromUtf8 decodes them, so both
        // paths handle broken UTF-8 the same way.
        QTest::newRow("malformed text") << Text << int(RawCell::Text) << 0LL << 0.0 << QByteArray("a\xE4\xB8" "b\xC0\xAF\xED\xA0\x80")
                                        << QString::fromUtf8("a\xE4\xB8" "b\xC0\xAF\xED\xA0\x80");
        QTest::newRow("text of a number") << Text << int(RawCell::Integer) << -42LL << 0.0 << QByteArray() << "-42";
        QTest::newRow("text of a fraction") << Text << int(RawCell::Real) << 0LL << 0.1 << QByteArray() << "0.1";
        QTest::newRow("integer") << Int << int(RawCell::Integer) << 1234567LL << 0.0 << QByteArray() << "1234567";
        // An Integer column rounds a real half away from zero: -2.5 shows as "-3".
        QTest::newRow("integer as real") << Int << int(RawCell::Real) << 0LL << -2.5 << QByteArray() << "-3";
        // The value goes through a double: 2^53 + 1 cannot be represented and prints with 15
        // significant digits as 9.00719925474099e+15.
        QTest::newRow("integer beyond 2^53") << Int << int(RawCell::Integer) << 9007199254740993LL << 0.0 << QByteArray()
                                             << "9.00719925474099e+15";
        // Text that does not parse as a number in an Integer column is shown as it is.
        QTest::newRow("integer as text") << Int << int(RawCell::Text) << 0LL << 0.0 << QByteArray("12a") << "12a";
        QTest::newRow("float") << Float << int(RawCell::Real) << 0LL << 2.675 << QByteArray() << "2.68";
        QTest::newRow("float carry") << Float << int(RawCell::Real) << 0LL << 999.995 << QByteArray() << "1000.00";
        QTest::newRow("float negative zero") << Float << int(RawCell::Real) << 0LL << -0.004 << QByteArray() << "0.00";
        QTest::newRow("float of an integer") << Float << int(RawCell::Integer) << -7LL << 0.0 << QByteArray() << "-7.00";
        // Text in a Float column is trimmed, parsed and shown with two decimals: " 3.14159 "
        // becomes "3.14".
        QTest::newRow("float as text") << Float << int(RawCell::Text) << 0LL << 0.0 << QByteArray(" 3.14159 ") << "3.14";
        QTest::newRow("date-time") << Date << int(RawCell::Text) << 0LL << 0.0 << QByteArray("2024-03-05 14:30:00")
                                   << "2024-03-05 14:30:00";
        // A date without a time gains "00:00:00".
        QTest::newRow("date only") << Date << int(RawCell::Text) << 0LL << 0.0 << QByteArray("2024-03-05") << "2024-03-05 00:00:00";
        // An impossible date is not reformatted; the text passes through unchanged.
        QTest::newRow("no date") << Date << int(RawCell::Text) << 0LL << 0.0 << QByteArray("2024-02-30 00:00:00")
                                 << "2024-02-30 00:00:00";
        QTest::newRow("true") << Bool << int(RawCell::Integer) << 1LL << 0.0 << QByteArray() << "True";
        QTest::newRow("false") << Bool << int(RawCell::Integer) << 0LL << 0.0 << QByteArray() << "False";
        // The text "TRUE" in a Boolean column shows the same as the integer 1.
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
        // appendShownText appends UTF-8 bytes to out; it does not build a QString.
        appendShownText(out, ColumnKind(kind), cell);
        QCOMPARE(QString::fromUtf8(out), shown);
        // The raw-cell path must match, byte for byte, what rawValue followed by shownText
        // produces.
        QCOMPARE(out, shownText(ColumnKind(kind), rawValue(cell)).toUtf8());
    }

    void dateFormats()
    {
        // timeOnly starts true so that the next check proves isDateFormatCode clears it for a
        // format that contains a date.
        bool timeOnly = true;
        QVERIFY(isDateFormatCode(QStringLiteral("yyyy-mm-dd"), &timeOnly));
        QVERIFY(!timeOnly);
        // A bracketed locale prefix before the date letters does not stop the code from counting
        // as a date.
        QVERIFY(isDateFormatCode(QStringLiteral("[$-F800]dddd, mmmm dd, yyyy")));
        QVERIFY(isDateFormatCode(QStringLiteral("h:mm AM/PM"), &timeOnly));
        QVERIFY(timeOnly);
        // An elapsed-hours code with only time parts counts as time-only.
        QVERIFY(isDateFormatCode(QStringLiteral("[h]:mm:ss"), &timeOnly));
        QVERIFY(timeOnly);
        // Quoted literal text between the date parts is allowed.
        QVERIFY(isDateFormatCode(QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")));
        QVERIFY(!isDateFormatCode(QStringLiteral("General")));
        QVERIFY(!isDateFormatCode(QStringLiteral("0.00")));
        // Letters inside bracketed color names, such as the d in "[Red]", and inside quoted text,
        // such as "days", must not count as date letters.
        QVERIFY(!isDateFormatCode(QStringLiteral("[Red]#,##0.00;[Blue]-#,##0.00")));
        QVERIFY(!isDateFormatCode(QStringLiteral("\"days\" 0")));
        QVERIFY(!isDateFormatCode(QStringLiteral("0.00E+00")));
        QVERIFY(isBuiltinDateFormat(14));
        QVERIFY(isBuiltinDateFormat(22));
        // isBuiltinDateFormat also reports time-only formats through the pointer; format 20 is
        // one.
        QVERIFY(isBuiltinDateFormat(20, &timeOnly) && timeOnly);
        QVERIFY(!isBuiltinDateFormat(2));
        QVERIFY(!isBuiltinDateFormat(49));
    }

    void xlsxFixture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fixture.xlsx"));
        makeFixture(path);
        SheetData data;
        // No sheet name is given, and the expected titles are Sheet1's, even though Sheet1 is the
        // second sheet.
        const SheetError e = readXlsx(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(data.titles, (QStringList{QStringLiteral("客户名称"), QStringLiteral("数量"), QStringLiteral("编码"),
                                           QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("有效"),
                                           QStringLiteral("公式"), QStringLiteral("内联")}));
        // There are four rows: the two written data rows, the empty fourth sheet row, and the
        // fifth.
        QCOMPARE(data.rows.size(), 4);
        QCOMPARE(data.rows.at(0), (QStringList{QStringLiteral("中国石化"), QStringLiteral("12"), QStringLiteral("0805"),
                                               QStringLiteral("2023-03-15 00:00:00"), QStringLiteral("12:00:00"),
                                               QStringLiteral("True"), QStringLiteral("中国石化!"),
                                               QStringLiteral("A")}));
        // Column H has no cell in this row, so its entry is a null string. Each row is padded to
        // the title count.
        QCOMPARE(data.rows.at(1), (QStringList{QStringLiteral("Tom & \"Jerry\" <x>"), QStringLiteral("3.25"),
                                               QStringLiteral("805"), QStringLiteral("1900-02-28 00:00:00"),
                                               QStringLiteral("08:00:00"), QStringLiteral("False"),
                                               QStringLiteral("2023-03-15 18:00:00"), QString()}));
        // QStringList(8) is eight empty strings, so the empty row keeps the title width.
        QCOMPARE(data.rows.at(2), QStringList(8)); // the empty row in between is kept
        QCOMPARE(data.rows.at(3), (QStringList{QString(), QStringLiteral("0.3"), QStringLiteral("1e+20"),
                                               QStringLiteral("1900-01-01 00:00:00"),
                                               QStringLiteral("1900-03-01 00:00:00"), QStringLiteral("-7"), QString(),
                                               QString()}));
        // By content, whatever the extension says.
        const QString renamed = dir.filePath(QStringLiteral("really-xlsx.xls"));
        // The .xls name is only an extension; readSheetFile chooses the reader by the file's
        // content.
        QVERIFY(QFile::copy(path, renamed));
        SheetData again;
        QVERIFY(readSheetFile(renamed, again).ok());
        QCOMPARE(again.rows, data.rows);
        // Another sheet by name.
        SheetData other;
        QVERIFY(readXlsx(path, other, QStringLiteral("数据")).ok());
        // Only the titles are compared, because that sheet has a single cell.
        QCOMPARE(other.titles, QStringList{QStringLiteral("not this sheet")});
        // The sheet name is matched without regard to case.
        QVERIFY(readXlsx(path, other, QStringLiteral("SHEET1")).ok());
        // Four rows again shows that "SHEET1" matched Sheet1.
        QCOMPARE(other.rows.size(), 4);
    }

    // Cell and row references beyond a sheet's limits (or before its first row)
    // are left out; the cells within them are read.
    void referencesOutsideTheSheet_data()
    {
        // Each row holds a bad cell or row reference that is put before a valid first row.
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
        // The valid row 1 comes after the bad data. If the bad cell were read, it would add a
        // title or a data row.
        writeRawXlsx(path, cells + "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>");
        SheetData data;
        const SheetError e = readXlsx(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        // Only B1 is set, so A pads as an empty title.
        QCOMPARE(data.titles, (QStringList{QString(), QStringLiteral("名称")}));
        // No data rows means the bad reference was dropped rather than placed somewhere.
        QVERIFY(data.rows.isEmpty());
    }

    void xlsTypedCells()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("typed.xls"));
        XlsWriter w;
        // The sheet named "Other" comes first, so the reader must select Sheet1 by name.
        QVERIFY(w.addSheet(QStringLiteral("Other")).ok());
        QVERIFY(w.writeString(0, 0, QStringLiteral("x")).ok());
        QVERIFY(w.addSheet(QStringLiteral("Sheet1")).ok());
        QVERIFY(w.writeString(0, 0, QStringLiteral("编码")).ok());
        QVERIFY(w.writeString(0, 1, QStringLiteral("日期")).ok());
        // Column C is never written, so the titles carry an empty string at index 2.
        QVERIFY(w.writeString(0, 3, QStringLiteral("数")).ok());
        QVERIFY(w.writeString(1, 0, QStringLiteral("0805")).ok());
        // The .xls path applies the same 1900 leap-year rule as .xlsx: serial 60 reads as
        // 1900-02-28.
        QVERIFY(w.writeNumber(1, 1, 60, XlsWriter::DateTime).ok());
        QVERIFY(w.writeNumber(1, 3, 12.0).ok());
        QVERIFY(w.writeNumber(2, 1, 45000.75, XlsWriter::DateTime).ok());
        // The Fixed2 format is not applied when reading: 0.30000000000000004 reads back as "0.3",
        // not "0.30".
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

    // Workbooks written by LibreOffice: dates from serial numbers and cell formats (also
    // after 2100 and in the 1904 system), Booleans, formula results, long texts.
    void xlsFromLibreOffice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QStringList>>("rows");
        // The first column of each fixture row describes the value and the second is the expected
        // text. The last row is a time-only cell.
        QTest::newRow("dates after 2100")
            << "dates-after-2100.xls"
            << QList<QStringList>{{"名称", "日期"},
                                  {"2100-02-28", "2100-02-28 00:00:00"},
                                  {"2100-03-01", "2100-03-01 00:00:00"},
                                  {"2200-03-01", "2200-03-01 12:30:00"},
                                  {"9999-12-31", "9999-12-31 23:59:59"},
                                  {"2024-02-29", "2024-02-29 08:00:00"},
                                  {"1900-03-01", "1900-03-01 00:00:00"},
                                  {"中午", "12:00:00"}};
        // In the 1904 system, serial 1 is 1904-01-02.
        QTest::newRow("1904 date system") << "dates-1904.xls"
                                          << QList<QStringList>{{"名称", "日期"},
                                                                {"a", "2024-05-06 07:08:09"},
                                                                {"b", "1904-01-02 00:00:00"}};
        // 丙's Boolean cell is blank and reads as an empty string.
        QTest::newRow("Booleans") << "booleans.xls"
                                  << QList<QStringList>{{"名称", "有效", "数量"},
                                                        {"甲", "True", "1"},
                                                        {"乙", "False", "2"},
                                                        {"丙", "", "3"}};
        // Cached formula results of each type are read. A result that the fixture leaves blank
        // comes back empty.
        QTest::newRow("formula results")
            << "formulas-with-results.xls"
            << QList<QStringList>{{"数", "文本", "真假", "日期", "名称"},
                                  {"3", "中文", "False", "2101-01-01 00:00:00", "甲"},
                                  {"6", "中文!", "True", "2101-01-01 12:00:00", ""},
                                  {"7", "x", "True", "", "乙"}};
        // 9000 characters is enough text for the reader to follow the string into CONTINUE
        // records.
        QTest::newRow("long mixed text") << "long-mixed-text.xls"
                                         << QList<QStringList>{{"编码", "文本"},
                                                               {"1", longMixedText(9000)},
                                                               {"2", "后面的文字"},
                                                               {"3", "another text"}};
    }
    void xlsFromLibreOffice()
    {
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, rows);
        SheetData data;
        const SheetError e = readSheetFile(fixture(file), data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        // The first expected list is the titles and the rest are rows, split by first() and
        // mid(1).
        QCOMPARE(data.titles, rows.first());
        QCOMPARE(data.rows, rows.mid(1));
    }

    // Our own exports with texts of 9,000 to 32,767 mixed characters, each followed by
    // other strings, read back exactly.
    void xlsLongTextsOfOurExport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("long.xls"));
        ExportTable t;
        t.columns = {{QStringLiteral("文本"), ColumnKind::Text}, {QStringLiteral("其他"), ColumnKind::Text}};
        QList<QVariantList> rows;
        // The lengths run up to 32767, Excel's limit on the characters in one cell. Each long text
        // is followed by a short one, which would shift if the reader lost its place in the shared
        // strings.
        for (int n : {9000, 16411, 20000, 32767})
            rows.append({longMixedText(n), QStringLiteral("其后%1").arg(n)});
        // An all-ASCII text of the maximum length, next to the mixed ones.
        rows.append({QString(32767, QLatin1Char('a')), QStringLiteral("末")});
        t.rows = rowsFromList(rows);
        QVERIFY(writeXls(t, path).ok());
        SheetData data;
        const SheetError e = readSheetFile(path, data);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(data.rows.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Comparing cell by cell makes a failure name the row and column rather than dump
            // whole rows.
            QCOMPARE(data.rows.at(i).at(0), rows.at(i).at(0).toString());
            QCOMPARE(data.rows.at(i).at(1), rows.at(i).at(1).toString());
        }
    }

    // Records as other writers store them: LABEL, MULRK, RK with integers and
    // hundredths, BOOLERR errors, a text formula result in STRING + CONTINUE, shared
    // strings split between records with a change from 8-bit to UTF-16 characters and
    // rich-text runs, cells out of row order and beyond the last column.
    void xlsRecordsByHand()
    {
        using namespace biff;
        // SST: "甲乙" whole; then "abc" + "中文" split: 8-bit "abc" in SST, flags byte
        // 0x01 at the start of the CONTINUE record and UTF-16 "中文"; then a rich
        // string with 1 run whose run bytes cross into a second CONTINUE.
        QByteArray sst = u32(3) + u32(3);
        // The SST body starts with the total count and the unique count, both 3. The first string
        // is 2 characters long with flags 0x01, meaning UTF-16, and takes 4 bytes.
        sst += u16(2) + QByteArray(1, '\x01') + QByteArray("\x32\x75\x59\x4E", 4); // 甲 U+7532, 乙 U+4E59
        // Flags 0x00 mean 8-bit. The length says 5 characters, but only "abc" fits before the
        // record ends.
        sst += u16(5) + QByteArray(1, '\x00') + QByteArray("abc");
        // The continued string starts with a fresh flags byte, and 0x01 switches its last two
        // characters to UTF-16.
        QByteArray cont1 = QByteArray(1, '\x01') + QByteArray("\x2D\x4E\x87\x65", 4); // 中 U+4E2D, 文 U+6587
        // The third string has flags 0x08, meaning rich text, then a run count of 1 and the 8-bit
        // text "xy". Only 2 of the 4 run bytes come before this CONTINUE ends.
        cont1 += u16(2) + QByteArray(1, '\x08') + u16(1) + QByteArray("xy") + QByteArray("\x00\x00", 2);
        // Run bytes that cross a record boundary carry no flags byte, unlike character data.
        QByteArray cont2 = QByteArray("\x00\x00", 2); // rest of the run: no flags byte
        // The FORMAT record gives id 164, a length of 10, an 8-bit flag and the date code, so that
        // XF 15 can point to it.
        QByteArray fmt = u16(164) + u16(10) + QByteArray(1, '\x00') + QByteArray("yyyy-mm-dd");
        QByteArray xf(20, '\0');
        // The format index sits at byte 2 of the XF body. Only XF 15 points to format 164.
        setU16(xf, 2, 164);
        QByteArray globals = record(rtFormat, fmt);
        // Sixteen XFs are written so that index 15 exists; XFs 0 to 14 have format 0.
        for (int i = 0; i < 16; ++i)
            globals += record(rtXF, i == 15 ? xf : QByteArray(20, '\0')); // XF 15: the date format
        // The SST and both CONTINUE records are put in the globals, before BOUNDSHEET, where the
        // reader expects them.
        globals += record(rtSST, sst) + record(rtContinue, cont1) + record(rtContinue, cont2);

        QByteArray cells;
        // A3 comes first, before any row 1 cell, yet the expected output starts with row 1. The
        // stream must deliver rows in row order, not in record order.
        cells += cell(rtLabelSST, 2, 0, u32(1));                                             // A3 abc中文
        cells += cell(rtLabel, 0, 0, u16(3) + QByteArray(1, '\x00') + QByteArray("abc"), 0); // A1
        cells += cell(rtLabelSST, 0, 1, u32(0), 0);                                         // B1 甲乙
        // Column 300 is past IV, the 256-column .xls limit, and the reader drops it without
        // failing.
        cells += cell(rtLabelSST, 0, 300, u32(0), 0);                                       // beyond IV: left out
        // The MULRK body is the row, the first column, then a 6-byte XF+RK pair for each cell,
        // then the last column.
        QByteArray mulrk = u16(1) + u16(0);
        // Bit 0x02 marks an RK integer, shifted left by 2: 7 is stored as 30.
        mulrk += u16(0) + u32((7u << 2) | 0x02);           // A2: 7
        // Bits 0x03 mean an integer divided by 100: -314 gives -3.14.
        mulrk += u16(0) + u32((quint32(-314) << 2) | 0x03); // B2: -3.14
        // XF 15 makes 45000 a date, which reads as 2023-03-15 00:00:00.
        mulrk += u16(15) + u32((45000u << 2) | 0x02);       // C2: a date
        // The last column is 2, which matches the three RK pairs for columns 0 to 2.
        mulrk += u16(2);
        cells += record(rtMulRK, mulrk);
        // The value byte is 1 and the error flag is 0, so this is the Boolean TRUE.
        cells += cell(rtBoolErr, 2, 1, QByteArray("\x01\x00", 2), 0); // B3: TRUE
        // A result whose bytes 6 and 7 are 0xFF is not a number, and a first byte of 0 marks a
        // text result that follows in a STRING record.
        QByteArray formula(8, '\0');
        formula[6] = formula[7] = '\xFF'; // a text result
        // After the result come 2 bytes of option flags, 4 reserved bytes and a formula length of
        // 0.
        cells += cell(rtFormula, 3, 2, formula + u16(0) + u32(0) + u16(0), 0);
        // The STRING record declares 4 characters but holds only the 8-bit "te". The CONTINUE
        // after it supplies "中文" in UTF-16, after its own flags byte.
        cells += record(rtString, u16(4) + QByteArray(1, '\x00') + QByteArray("te"));
        cells += record(rtContinue, QByteArray(1, '\x01') + QByteArray("\x2D\x4E\x87\x65", 4));
        SheetError error;
        auto s = openXlsBytes(biffStream(globals, cells), error);
        QVERIFY2(s, qPrintable(error.message));
        QList<qint64> numbers;
        const QList<QStringList> rows = streamRows(*s, &numbers);
        QVERIFY2(s->error().ok(), qPrintable(s->error().message));
        // Row numbers are 1-based. The four rows come back in order even though the records were
        // not.
        QCOMPARE(numbers, (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(rows, (QList<QStringList>{{"abc", "甲乙"},
                                           {"7", "-3.14", "2023-03-15 00:00:00"},
                                           {"abc中文", "True"},
                                           {"", "", "te中文"}}));
        // At the end of the stream, progress reaches its total, and that total is not zero.
        QCOMPARE(s->progress().done, s->progress().total);
        QVERIFY(s->progress().total > 0);
    }

    // Damaged streams are refused with a message; none is read past its end.
    void xlsDamaged_data()
    {
        using namespace biff;
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("says");
        // The SST holds one string, and index 5 is out of range. The cell is at row 4, column 1,
        // so the message must name B5.
        QTest::newRow("shared string out of range")
            << biffStream(record(rtSST, u32(1) + u32(1) + u16(1) + QByteArray("\x00x", 2)), cell(rtLabelSST, 4, 1, u32(5)))
            << "B5";
        // The string claims 900 characters, but its record holds only 3 bytes.
        QTest::newRow("string longer than its record")
            << biffStream(record(rtSST, u32(1) + u32(1) + u16(900) + QByteArray("\x00xyz", 4)), QByteArray())
            << "损坏";
        // Cutting the stream at 60 bytes ends it inside a record.
        QTest::newRow("cut off record") << biffStream(QByteArray(), QByteArray()).left(60) << "损坏";
        // After the row, the first column and the last column, 2 bytes are left, which is not a
        // multiple of the 6-byte XF+RK pair.
        QTest::newRow("MULRK of odd size") << biffStream(QByteArray(), record(rtMulRK, u16(0) + u16(0) + u16(0) + u16(0)))
                                          << "损坏";
        // A FILEPASS record marks the workbook as encrypted, and the message is expected to
        // mention a password.
        QTest::newRow("encrypted") << biffStream(record(rtFilePass, QByteArray(6, '\0')), QByteArray()) << "密码";
        // chopped(4) drops the sheet's closing EOF record.
        QTest::newRow("no EOF in the sheet") << biffStream(QByteArray(), QByteArray()).chopped(4) << "损坏";
    }
    void xlsDamaged()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, says);
        SheetError error;
        auto s = openXlsBytes(stream, error);
        // A damaged stream may be refused when it is opened or while its rows are read, so both
        // paths feed the same check.
        if (s) {
            streamRows(*s);
            error = s->error();
        }
        QVERIFY(!error.ok());
        QVERIFY2(error.message.contains(says), qPrintable(error.message));
    }

    // Cells holding an error value, as a formula's saved result (LibreOffice's .xls and
    // .xlsx) or as a constant (BOOLERR): the file is refused naming the first such cell,
    // never read as empty.
    void errorValuesAreRefused_data()
    {
        using namespace biff;
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("says");
        // Both fixtures hold a #DIV/0! formula result in B3, and the message must name the cell
        // and the error.
        QTest::newRow("xls formula results") << "error-values.xls" << QByteArray() << "单元格B3是错误值#DIV/0!";
        QTest::newRow("xlsx formula results") << "error-values.xlsx" << QByteArray() << "单元格B3是错误值#DIV/0!";
        // In the BOOLERR record, the error flag is 1 and the value is 0x2A; the expected message
        // names it as #N/A in D2.
        QTest::newRow("xls constant")
            << QString() << biffStream(QByteArray(), cell(rtBoolErr, 1, 3, QByteArray("\x2A\x01", 2), 0))
            << "单元格D2是错误值#N/A";
    }
    void errorValuesAreRefused()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, stream);
        QFETCH(QString, says);
        SheetError error;
        // An empty file name means the row supplies bytes instead of a fixture.
        auto s = file.isEmpty() ? openXlsBytes(stream, error) : openSheetStream(fixture(file), error);
        QVERIFY2(s, qPrintable(error.message));
        streamRows(*s);
        // Error values are Unsupported, not Corrupt.
        QCOMPARE(s->error().code, SheetError::Unsupported);
        QVERIFY2(s->error().message.contains(says), qPrintable(s->error().message));
        if (!file.isEmpty()) {
            SheetData data;
            // The whole-file read refuses the file with the same code.
            QCOMPARE(readSheetFile(fixture(file), data).code, SheetError::Unsupported);
        }
    }

    // openpyxl writes formulas without their results: the file is refused, naming the
    // first such cell (the row is never left out in silence).
    void xlsxFormulasWithoutResults()
    {
        SheetData data;
        // The fixture's formulas have no cached values, so no result can be shown for them.
        const SheetError e = readSheetFile(fixture(QStringLiteral("formulas-without-results.xlsx")), data);
        QCOMPARE(e.code, SheetError::Unsupported);
        QVERIFY2(e.message.contains(QStringLiteral("B3")), qPrintable(e.message));
    }

    // One cell at XFD1 and one at A1048576: the stream gives two rows without padding
    // the sheet; the whole-sheet read refuses the range with a message.
    void xlsxFarCells()
    {
        const QString path = fixture(QStringLiteral("far-cells.xlsx"));
        // The file is under 8 KiB, so it lists only the two cells and does not pad anything.
        QVERIFY(QFileInfo(path).size() < 8192);
        SheetError error;
        auto s = openSheetStream(path, error);
        QVERIFY2(s, qPrintable(error.message));
        QList<qint64> numbers;
        const QList<QStringList> rows = streamRows(*s, &numbers);
        QVERIFY(s->error().ok());
        QCOMPARE(numbers, (QList<qint64>{1, 1048576}));
        // The first row pads from A up to XFD, 16384 columns, to place its only cell.
        QCOMPARE(rows.at(0).size(), 16384);
        QCOMPARE(rows.at(0).last(), QStringLiteral("far right"));
        // The second row is not padded to the first row's width; it holds one cell.
        QCOMPARE(rows.at(1), QStringList{QStringLiteral("far down")});
        SheetData data;
        const SheetError e = readSheetFile(path, data);
        // readSheetFile rejects the sheet's 1048576 rows with TooManyRows and names that count in
        // its message, while the stream above read both rows.
        QCOMPARE(e.code, SheetError::TooManyRows);
        QVERIFY2(e.message.contains(QStringLiteral("1048576")), qPrintable(e.message));
    }

    void xlsxSharedStringsOutOfRange()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sst.xlsx"));
        // The package has no shared-string table, so index 0 is already out of range. The reader
        // stops at the first cell, A1.
        writeRawXlsx(path, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                           "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>");
        SheetData data;
        const SheetError e = readSheetFile(path, data);
        QCOMPARE(e.code, SheetError::Corrupt);
        QVERIFY2(e.message.contains(QStringLiteral("A1")), qPrintable(e.message));
    }

    // Rows with too few fields and a quote left open are refused, naming the row.
    void csvRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        // Row 3 has 2 fields where the titles have 3.
        QTest::newRow("too few fields") << QByteArray("a,b,c\r\n1,2,3\r\n4,5\r\n6,7,8\r\n") << "第3行";
        // The quoted line break keeps the second record in one row, and the blank line is counted.
        // So "2" is reported as row 4, even though it sits on the fifth physical line.
        QTest::newRow("too few after a quoted line break")
            << QByteArray("a,b\r\n\"x\r\ny\",1\r\n\r\n2\r\n") << "第4行";
        // The open quote swallows the rest of the file, and the message names row 3, where the
        // quote began.
        QTest::newRow("quote left open") << QByteArray("a,b\r\n1,2\r\n3,\"open\r\n4,5\r\n") << "第3行";
    }
    void csvRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.csv"));
        writeBytes(path, bytes);
        SheetData data;
        const SheetError e = readSheetFile(path, data);
        QVERIFY(!e.ok());
        QVERIFY2(e.message.contains(says), qPrintable(e.message));
    }

    // The CSV reader takes off the guard the export puts before formula-like texts.
    void csvFormulaGuardRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("g.csv"));
        // One apostrophe is removed only before text that starts like a formula or a signed
        // number. "''+1" keeps one apostrophe, "'abc" keeps its apostrophe, and an unguarded "-5"
        // stays as it is.
        writeBytes(path, QByteArray("t\r\n'=HYPERLINK(\"x\")\r\n'-5\r\n''+1\r\n'abc\r\n-5\r\n"));
        SheetData data;
        QVERIFY(readSheetFile(path, data).ok());
        QCOMPARE(data.rows, (QList<QStringList>{{"=HYPERLINK(\"x\")"}, {"-5"}, {"'+1"}, {"'abc"}, {"-5"}}));
    }

    // The stream reads a large CSV in pieces and tells how far it is.
    void csvStreamProgress()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.csv"));
        // Each record spans two physical lines through a quoted CRLF, so the 20000 records plus
        // the titles give 20001 rows.
        QByteArray bytes = "名称,数\r\n";
        for (int i = 0; i < 20000; ++i)
            bytes += QStringLiteral("\"第%1行\r\n续\",%1\r\n").arg(i).toUtf8();
        writeBytes(path, bytes);
        SheetError error;
        auto s = openSheetStream(path, error);
        QVERIFY(s);
        SheetRow row;
        qint64 last = -1;
        int n = 0;
        while (s->next(row)) {
            // Progress never goes backwards.
            QVERIFY(s->progress().done >= last);
            last = s->progress().done;
            // By record 15000 the reader has not consumed every byte, which shows it reads the
            // file in pieces rather than all at once.
            if (n == 15000)
                QVERIFY(last < bytes.size());
            ++n;
        }
        QVERIFY(s->error().ok());
        QCOMPARE(n, 20001);
        // The row number counts records, not physical lines, and the titles count as row 1.
        QCOMPARE(row.number, 20001);
        QCOMPARE(row.cells, (QStringList{QStringLiteral("第19999行\r\n续"), QStringLiteral("19999")}));
        // At the end, progress equals the file size in bytes.
        QCOMPARE(s->progress().done, qint64(bytes.size()));
    }

    void cellNames()
    {
        // Rows and columns start at 0; column 26 becomes "AA" and column 16383 becomes "XFD".
        QCOMPARE(cellName(0, 0), QStringLiteral("A1"));
        QCOMPARE(cellName(1, 25), QStringLiteral("Z2"));
        QCOMPARE(cellName(2, 26), QStringLiteral("AA3"));
        QCOMPARE(cellName(1048575, 16383), QStringLiteral("XFD1048576"));
    }

    void csvEncodings()
    {
        QTemporaryDir dir;
        const QString utf8 = dir.filePath(QStringLiteral("u.csv"));
        // The file uses LF line endings, a doubled quote, and a quoted comma and line break, and
        // it has no final newline.
        writeBytes(utf8, QStringLiteral("名称,编码\n中文,0805\n\"a\"\"b\",\"x,\ny\"").toUtf8());
        SheetData data;
        QVERIFY(readCsv(utf8, data).ok());
        QCOMPARE(data.titles, (QStringList{QStringLiteral("名称"), QStringLiteral("编码")}));
        QCOMPARE(data.rows, (QList<QStringList>{{QStringLiteral("中文"), QStringLiteral("0805")},
                                                {QStringLiteral("a\"b"), QStringLiteral("x,\ny")}}));

        const QString bom = dir.filePath(QStringLiteral("b.csv"));
        // The UTF-8 BOM is removed from the first title, and the trailing blank line does not
        // become a row.
        writeBytes(bom, QByteArray("\xEF\xBB\xBF") + QStringLiteral("名称\r\n中文\r\n\r\n").toUtf8());
        QVERIFY(readCsv(bom, data).ok());
        QCOMPARE(data.titles, QStringList{QStringLiteral("名称")});
        QCOMPARE(data.rows, QList<QStringList>{{QStringLiteral("中文")}});

        // GB18030 (GBK) bytes: 中文 = D6 D0 CE C4, 编码 = B1 E0 C2 EB.
        const QString gbk = dir.filePath(QStringLiteral("g.csv"));
        // The file has no BOM and is not valid UTF-8, so the reader must decode it as GB18030.
        writeBytes(gbk, QByteArray("\xB1\xE0\xC2\xEB,n\r\n\xD6\xD0\xCE\xC4,1\r\n"));
        QVERIFY(readCsv(gbk, data).ok());
        QCOMPARE(data.titles, (QStringList{QStringLiteral("编码"), QStringLiteral("n")}));
        QCOMPARE(data.rows, QList<QStringList>{(QStringList{QStringLiteral("中文"), QStringLiteral("1")})});
        // An FF FE BOM selects UTF-16LE, and the BOM itself is dropped.
        QCOMPARE(decodeText(QByteArray("\xFF\xFE") + QByteArray("A\0B\0", 4)), QStringLiteral("AB"));
    }

    void errors()
    {
        QTemporaryDir dir;
        SheetData data;
        const QString missing = dir.filePath(QStringLiteral("missing.xls"));
        // Every reader reports a missing file as NotFound, and the message names the file.
        QCOMPARE(readSheetFile(missing, data).code, SheetError::NotFound);
        QCOMPARE(readXls(missing, data).code, SheetError::NotFound);
        QCOMPARE(readXlsx(missing, data).code, SheetError::NotFound);
        QCOMPARE(readCsv(missing, data).code, SheetError::NotFound);
        QVERIFY(readXls(missing, data).message.contains(QStringLiteral("missing.xls")));

        const QString text = dir.filePath(QStringLiteral("text.xls"));
        writeBytes(text, "this is not a workbook\r\n");
        // Text with an .xls name is NotAWorkbook for each reader, including readXlsx.
        QCOMPARE(readSheetFile(text, data).code, SheetError::NotAWorkbook);
        QCOMPARE(readXls(text, data).code, SheetError::NotAWorkbook);
        QCOMPARE(readXlsx(text, data).code, SheetError::NotAWorkbook);
        QVERIFY(!readSheetFile(text, data).message.isEmpty());

        // A zip that is no workbook.
        const QString zipPath = dir.filePath(QStringLiteral("other.xlsx"));
        int err = 0;
        // A temporary directory holds no earlier file, so ZIP_CREATE alone gives a new archive.
        zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE, &err);
        QVERIFY(za);
        static const char hello[] = "hello";
        // The static array stays alive until zip_close reads it.
        zip_source_t *src = zip_source_buffer(za, hello, 5, 0);
        QVERIFY(zip_file_add(za, "hello.txt", src, 0) >= 0);
        QCOMPARE(zip_close(za), 0);
        // A valid zip without workbook parts is NotAWorkbook, not Corrupt.
        QCOMPARE(readSheetFile(zipPath, data).code, SheetError::NotAWorkbook);

        // An OLE2 document without a workbook stream: a damaged workbook.
        const QString truncated = dir.filePath(QStringLiteral("truncated.xls"));
        XlsWriter w;
        // An XlsWriter with no sheets still saves a file, whose first 600 bytes serve as the
        // damaged copy.
        QVERIFY(w.save(dir.filePath(QStringLiteral("good.xls"))).ok());
        writeBytes(truncated, fileBytes(dir.filePath(QStringLiteral("good.xls"))).left(600));
        const SheetError t = readSheetFile(truncated, data);
        QVERIFY(!t.ok());
        QVERIFY(!t.message.isEmpty());

        // Workbooks without a sheet named Sheet1.
        const QString noSheetXls = dir.filePath(QStringLiteral("nosheet.xls"));
        XlsWriter w2;
        // The only sheet is "数据", so finding no Sheet1 gives NoSuchSheet, and the message names
        // Sheet1.
        QVERIFY(w2.addSheet(QStringLiteral("数据")).ok());
        QVERIFY(w2.writeString(0, 0, QStringLiteral("a")).ok());
        QVERIFY(w2.save(noSheetXls).ok());
        SheetError e = readSheetFile(noSheetXls, data);
        QCOMPARE(e.code, SheetError::NoSuchSheet);
        QVERIFY(e.message.contains(QStringLiteral("Sheet1")));

        const QString noSheetXlsx = dir.filePath(QStringLiteral("nosheet.xlsx"));
        // The .xlsx version of the same case, written by libxlsxwriter.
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
        // sheetNames lists the sheets in workbook order.
        const SheetError e = sheetNames(source, names);
        QVERIFY2(e.ok(), qPrintable(e.message));
        QCOMPARE(names, (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet2")}));
        SheetData data;
        QVERIFY(readSheetFile(source, data).ok());
        // The template's Sheet1 has no title row, so the read succeeds with empty titles.
        QVERIFY(data.titles.isEmpty());
        // The build's installation carries the same file (copied by data/CMakeLists.txt).
        const QString installed = qEnvironmentVariable("TABULON_APPDIR") + QStringLiteral("/files/工作表.xls");
        // The comparison runs only when TABULON_APPDIR points at an installation that holds the
        // file.
        if (QFileInfo::exists(installed))
            QCOMPARE(fileBytes(installed), fileBytes(source));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSheetReaders)
#include "tst_sheetreaders.moc"
