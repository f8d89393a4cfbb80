// Report templates on disk: what is saved comes back, and a damaged file is refused clearly.

#include "ReportTestSupport.h"

#include "platform/report/ReportTemplateIo.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulon::report;

class ReportTemplateTest : public QObject {
    Q_OBJECT

private slots:
    void saveAndLoadKeepEveryProperty();
    void damagedFileIsRefusedWithItsReason_data();
    void damagedFileIsRefusedWithItsReason();

private:
    QTemporaryDir m_dir;
};

namespace {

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
    ReportTemplate report = reporttest::makeListTemplate(true);
    report.title = QStringLiteral("客户 <清单> & \"汇总\"");
    report.page.paper = QPageSize::Custom;
    report.page.customSize = QSizeF(241, 279.4);
    report.page.orientation = QPageLayout::Landscape;
    report.page.margins = QMarginsF(12.5, 8, 6, 15);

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
    report.normalize();

    const QString path = m_dir.filePath(QStringLiteral("客户.fr3"));
    QString error;
    QVERIFY2(saveReportTemplate(report, path, &error), qPrintable(error));
    ReportTemplate loaded;
    QVERIFY2(loadReportTemplate(path, &loaded, &error), qPrintable(error));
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
    QTest::newRow("newer version")
        << QByteArray("<tabulonReport version=\"7\"/>") << QStringLiteral("版本 7");
}

void ReportTemplateTest::damagedFileIsRefusedWithItsReason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString path = m_dir.filePath(QStringLiteral("损坏.fr3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    ReportTemplate report;
    report.title = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!loadReportTemplate(path, &report, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("已损坏")), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(report.title, QStringLiteral("unchanged"));
}

QTEST_MAIN(ReportTemplateTest)
#include "tst_report_template.moc"
