// Report templates on disk: what is saved comes back, and a damaged file is refused clearly.

#include "ReportTestSupport.h"

#include "platform/report/ReportTemplateIo.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulon::report;

// Checks the template file format by saving and loading through ReportTemplateIo. One test fills a
// template with non-default page, band and item values for every item kind. It saves the template
// under a non-ASCII name and requires both the loaded template and its serialization to equal the
// original. The other test writes damaged or out-of-range content row by row. Loading each must
// fail with an error that names the file, the damage and the row's reason, and must leave the
// target template as it was.
class ReportTemplateTest : public QObject {
    Q_OBJECT

private slots:
    void saveAndLoadKeepEveryProperty();
    void damagedFileIsRefusedWithItsReason_data();
    void damagedFileIsRefusedWithItsReason();

private:
    // Holds the saved and damaged template files; it is removed with the test object.
    QTemporaryDir m_dir;
};

namespace {

// Encodes a 4 x 3 red image as PNG bytes in memory, which gives the image item real binary data to
// carry through the file.
QByteArray smallPng()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void ReportTemplateTest::saveAndLoadKeepEveryProperty()
{
    // Starts from the grouped list template and sets values away from the defaults, so any
    // property the writer or reader drops shows up as a difference.
    ReportTemplate report = reporttest::makeListTemplate(true);
    // The title holds <, >, & and a double quote, which the XML file has to escape and then
    // restore.
    report.title = QStringLiteral("客户 <清单> & \"汇总\"");
    report.page.paper = QPageSize::Custom;
    report.page.customSize = QSizeF(241, 279.4);
    report.page.orientation = QPageLayout::Landscape;
    report.page.margins = QMarginsF(12.5, 8, 6, 15);

    // The QCOMPAREs guard the band indexes used here: index 3 must be the detail band and index 2
    // the group header.
    ReportBand &detail = report.bands[3];
    QCOMPARE(detail.kind, BandKind::Detail);
    ReportItem &quantity = detail.items[2];
    quantity.alignment = Qt::AlignRight | Qt::AlignBottom;
    quantity.format = ValueFormat {FormatKind::Number, 3, true, {}};
    quantity.font = ItemFont {QStringLiteral("WenQuanYi Micro Hei"), 17, true, true, true};
    quantity.color = QColor(0x12, 0x34, 0x56);
    quantity.fill = QColor(Qt::yellow);
    quantity.border = true;
    quantity.wordWrap = true;

    // The extra items cover each remaining kind: a two-line text with placeholders and a date
    // pattern, a zero-height line, a rectangle with zero line width, and an image that doesn't
    // keep its aspect ratio.
    ReportItem date;
    date.kind = ItemKind::Text;
    date.text = QStringLiteral("打印于 [Date] [Time]\n第二行");
    date.format = ValueFormat {FormatKind::Date, 2, false, QStringLiteral("yyyy年M月d日")};
    date.alignment = Qt::AlignHCenter | Qt::AlignTop;
    ReportItem line;
    line.kind = ItemKind::Line;
    line.x = 0.5;
    line.width = 190;
    line.height = 0;
    line.lineWidth = 0.35;
    ReportItem box;
    box.kind = ItemKind::Rectangle;
    box.fill = QColor(Qt::lightGray);
    box.lineWidth = 0;
    ReportItem picture;
    picture.kind = ItemKind::Image;
    picture.name = QStringLiteral("标志");
    picture.imageData = smallPng();
    picture.keepAspect = false;
    report.bands[0].items += {date, line, box, picture};
    QCOMPARE(report.bands[2].kind, BandKind::GroupHeader);
    report.bands[2].startNewPage = true;
    // normalize runs before saving, so the template compared with the loaded one already has
    // whatever form normalize gives it.
    report.normalize();

    const QString path = m_dir.filePath(QStringLiteral("客户.fr3"));
    QString error;
    QVERIFY2(saveReportTemplate(report, path, &error), qPrintable(error));
    ReportTemplate loaded;
    QVERIFY2(loadReportTemplate(path, &loaded, &error), qPrintable(error));
    // Both field-by-field equality and equal serialized bytes are required, so a value that
    // compares equal but is written differently also fails.
    QCOMPARE(loaded, report);
    QCOMPARE(serializeReportTemplate(loaded), serializeReportTemplate(report));
}

void ReportTemplateTest::damagedFileIsRefusedWithItsReason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tabulonReport version=\"1\">\n";
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("第 1 行");
    QTest::newRow("not XML") << QByteArray("这不是报表") << QStringLiteral("第 1 行");
    QTest::newRow("cut short")
        << head + "  <band kind=\"detail\" height=\"8\">\n    <item kind=\"field\" field=\"客户\""
        << QStringLiteral("第 4 行");
    // Well-formed XML with another root element is refused, and the error names that root.
    QTest::newRow("other XML") << QByteArray("<html><body/></html>") << QStringLiteral("<html>");
    QTest::newRow("unknown band")
        << head + "  <band kind=\"sidebar\" height=\"8\"/>\n</tabulonReport>\n"
        << QStringLiteral("未知带区类型“sidebar”");
    QTest::newRow("height not a number")
        << head + "  <band kind=\"detail\" height=\"eight\"/>\n</tabulonReport>\n"
        << QStringLiteral("属性 height 的值“eight”无效");
    QTest::newRow("group without field")
        << head + "  <band kind=\"groupFooter\" height=\"8\"/>\n</tabulonReport>\n"
        << QStringLiteral("分组字段");
    // A file declaring version 7 is refused, and the error names the version.
    QTest::newRow("newer version")
        << QByteArray("<tabulonReport version=\"7\"/>") << QStringLiteral("版本 7");

    // Numbers beyond what a page can use are refused, naming the attribute.
    auto item = [&](const QByteArray &attributes, const QByteArray &inner = {}) {
        // Builds a file with one detail band holding one field item, with the given attributes on
        // the item tag and the inner child elements, so each row below damages just one value.
        return head + "  <band kind=\"detail\" height=\"8\">\n    <item kind=\"field\" field=\"客户\" " + attributes
            + ">" + inner + "</item>\n  </band>\n</tabulonReport>\n";
    };
    // Both a huge and a merely large decimals count are refused; the first row also checks the
    // full wording with the value quoted.
    QTest::newRow("decimals 2147483647")
        << item("", "<format kind=\"number\" decimals=\"2147483647\"/>") << QStringLiteral("属性 decimals 的值“2147483647”无效");
    QTest::newRow("decimals 10000000")
        << item("", "<format kind=\"number\" decimals=\"10000000\"/>") << QStringLiteral("属性 decimals");
    QTest::newRow("font size far too large")
        << item("", "<font family=\"Arial\" pixelSize=\"1e12\"/>") << QStringLiteral("属性 pixelSize");
    // Non-finite values such as nan and inf are refused, along with finite values far beyond a
    // page, for items, bands, paper size and margins alike.
    QTest::newRow("width NaN") << item("width=\"nan\"") << QStringLiteral("属性 width 的值“nan”无效");
    QTest::newRow("height infinite") << item("height=\"inf\"") << QStringLiteral("属性 height 的值“inf”无效");
    QTest::newRow("x far away") << item("x=\"-1e300\"") << QStringLiteral("属性 x");
    QTest::newRow("line width") << item("lineWidth=\"1e9\"") << QStringLiteral("属性 lineWidth");
    QTest::newRow("band height infinite")
        << head + "  <band kind=\"detail\" height=\"Infinity\"/>\n</tabulonReport>\n" << QStringLiteral("属性 height");
    QTest::newRow("paper width")
        << head + "  <page paper=\"Custom\" width=\"1e308\" height=\"297\"/>\n</tabulonReport>\n"
        << QStringLiteral("属性 width");
    QTest::newRow("margin NaN")
        << head + "  <page paper=\"A4\" marginLeft=\"NaN\"/>\n</tabulonReport>\n" << QStringLiteral("属性 marginLeft");
}

void ReportTemplateTest::damagedFileIsRefusedWithItsReason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString path = m_dir.filePath(QStringLiteral("损坏.fr3"));
    QFile file(path);
    // Truncate matters because every row writes the same file name; without it, a shorter row
    // could keep the tail of the previous one.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    ReportTemplate report;
    // A marker title shows whether a failed load touched the destination, and it must still read
    // unchanged afterwards.
    report.title = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!loadReportTemplate(path, &report, &error));
    // The error must carry the file path, the damaged marker 已损坏 and the row's reason all
    // together.
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("已损坏")), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(report.title, QStringLiteral("unchanged"));
}

QTEST_MAIN(ReportTemplateTest)
#include "tst_report_template.moc"
