// Laying reports out over a data model and writing them to PDF and the other export files.

#include "ReportTestSupport.h"

#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportTemplateIo.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace tabulon::report;
using namespace reporttest;

// Checks that ReportEngine::prepare lays a list template out over a generated loading model, and
// that each exporter writes out what was laid out. Each test builds a model and a template with
// the ReportTestSupport helpers and prepares a PreparedReport. It then either counts pages and
// output events, or writes the report out and reads the result back: PDF pages as text through
// pdfPages, HTML and CSV as UTF-8 files, and PNGs as images. All output goes into m_dir, so rows
// of a data-driven test write to the same file names.
class ReportEngineTest : public QObject {
    Q_OBJECT

private slots:
    void pdfPagesHoldTheExpectedRecords_data();
    void pdfPagesHoldTheExpectedRecords();
    void groupFootersAndSummaryCarryTotals();
    void afterPrintIsCalledPerBandAndItem_data();
    void afterPrintIsCalledPerBandAndItem();
    void blankTemplateRendersOnePage_data();
    void blankTemplateRendersOnePage();
    void exportsCarryTheRecords();

private:
    // Scratch directory for every exported file; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

using PageRanges = QList<QPair<int, int>>;   // first and last record of each page, 0 for none

void ReportEngineTest::pdfPagesHoldTheExpectedRecords_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<PageRanges>("ranges");

    PageRanges plain;
    // At forty records a page, 500 records fill 13 pages: page 0 holds 1 to 40, and page 12 holds
    // 481 to std::min(500, 520), which is 500.
    for (int page = 0; page < 13; ++page) {
        plain.append({page * 40 + 1, std::min(500, page * 40 + 40)});
    }
    QTest::newRow("forty records a page") << false << plain;

    // Each group takes 52 slots (header, 50 records, footer), then the summary one slot.
    QTest::newRow("ten groups of fifty")
        << true
        << PageRanges {{1, 39}, {40, 77}, {78, 115}, {116, 153}, {154, 193}, {194, 231},
                       {232, 269}, {270, 307}, {308, 347}, {348, 385}, {386, 423}, {424, 461},
                       {462, 500}, {0, 0}};
}

void ReportEngineTest::pdfPagesHoldTheExpectedRecords()
{
    QFETCH(bool, grouped);
    QFETCH(PageRanges, ranges);

    // The page count from prepare is checked before export, so a layout error fails here and not
    // later in the PDF text.
    const auto model = makeLoadingModel(500);
    const PreparedReport prepared = ReportEngine::prepare(makeListTemplate(grouped), model.get());
    QCOMPARE(prepared.pageCount(), ranges.size());

    const QString pdf = m_dir.filePath(QStringLiteral("list.pdf"));
    QString error;
    QVERIFY2(exportReportPdf(prepared, pdf, &error), qPrintable(error));
    // pdfPages gives the extracted text of each PDF page in order, so the PDF must have as many
    // pages as the prepared report.
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), ranges.size());

    // A record line is the customer label followed by four digits, and those digits are the record
    // number; 客户0041 counts as record 41.
    static const QRegularExpression record(QStringLiteral("客户(\\d{4})"));
    for (int page = 0; page < pages.size(); ++page) {
        QList<int> numbers;
        for (auto it = record.globalMatch(pages.at(page)); it.hasNext();) {
            numbers.append(it.next().captured(1).toInt());
        }
        const auto [first, last] = ranges.at(page);
        // A range of {0, 0} marks a page with no record at all, such as the last page of the
        // grouped layout.
        if (first == 0) {
            QVERIFY2(numbers.isEmpty(), qPrintable(QStringLiteral("page %1").arg(page + 1)));
        } else {
            QVERIFY2(!numbers.isEmpty(), qPrintable(QStringLiteral("page %1 has no records").arg(page + 1)));
            // First and last must match the range and the count must equal the span, so page 2 of
            // the plain layout has to show exactly the 40 records 41 to 80.
            QCOMPARE(numbers.first(), first);
            QCOMPARE(numbers.last(), last);
            QCOMPARE(numbers.size(), last - first + 1);
        }
        // Every page repeats the report title and a page-number line built from the 1-based page
        // and the total, e.g. 第2页 共13页 on the second of 13 pages.
        QVERIFY(pages.at(page).contains(QStringLiteral("付油记录清单")));
        QVERIFY(pages.at(page).contains(QStringLiteral("第%1页 共%2页").arg(page + 1).arg(pages.size())));
    }
}

void ReportEngineTest::groupFootersAndSummaryCarryTotals()
{
    const auto model = makeLoadingModel(500);
    const PreparedReport prepared = ReportEngine::prepare(makeListTemplate(true), model.get());
    const QString pdf = m_dir.filePath(QStringLiteral("groups.pdf"));
    QString error;
    QVERIFY2(exportReportPdf(prepared, pdf, &error), qPrintable(error));
    const QString text = pdfPages(pdf).join(QLatin1Char('\n'));

    // The expected record count and quantity sum per group come from groupOfRow and quantityOfRow
    // for rows 1 to 500; QMap keeps both maps in key order, so they compare directly.
    QMap<QString, QPair<int, double>> expected;
    double total = 0;
    for (int i = 1; i <= 500; ++i) {
        auto &group = expected[groupOfRow(i)];
        ++group.first;
        group.second += quantityOfRow(i);
        total += quantityOfRow(i);
    }

    // A group footer is the group name ending in 组, then 小计, the record count and the quantity,
    // with whitespace between them.
    static const QRegularExpression footer(QStringLiteral("(\\S+组)小计\\s+(\\d+)\\s+([\\d.]+)"));
    QMap<QString, QPair<int, double>> printed;
    for (auto it = footer.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        printed.insert(match.captured(1), {match.captured(2).toInt(), match.captured(3).toDouble()});
    }
    // Comparing whole maps fails on a missing, extra or wrong footer; the quantity is parsed as a
    // double, so the printed digits must read back to exactly the computed sum.
    QCOMPARE(printed, expected);
    // The text 开始 must occur exactly ten times in the whole report, matching the ten groups.
    QCOMPARE(text.count(QStringLiteral("开始")), 10);

    static const QRegularExpression summary(QStringLiteral("总计\\s+(\\d+)\\s+([\\d.]+)"));
    const auto match = summary.match(text);
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1).toInt(), 500);
    // The grand total is compared as text with two decimals, so a sum of 12.5 would have to print
    // as 12.50.
    QCOMPARE(match.captured(2), QString::number(total, 'f', 2));
}

void ReportEngineTest::afterPrintIsCalledPerBandAndItem_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("bandCalls");
    QTest::addColumn<int>("itemCalls");

    // Page header (1 item), column header (3), detail (3 per row), summary (3), page footer (1).
    QTest::newRow("no rows") << 0 << 4 << 8;
    // Five rows add five detail bands and 15 items: 4 + 5 = 9 band calls and 8 + 15 = 23 item
    // calls. With no rows no detail band is output, which leaves 4 band calls and 1 + 3 + 3 + 1 =
    // 8 item calls.
    QTest::newRow("five rows") << 5 << 9 << 23;
}

void ReportEngineTest::afterPrintIsCalledPerBandAndItem()
{
    QFETCH(int, rows);
    QFETCH(int, bandCalls);
    QFETCH(int, itemCalls);

    const auto model = makeLoadingModel(rows);
    int bands = 0;
    int items = 0;
    // The callback runs during prepare, and every event that is not a Band counts as an item. Both
    // rows fit on one page, so the page header and footer are each output once.
    const PreparedReport prepared = ReportEngine::prepare(
        makeListTemplate(false), model.get(), [&](const ReportOutputEvent &event) {
            (event.kind == ReportOutputEvent::Band ? bands : items)++;
        });
    QCOMPARE(prepared.pageCount(), 1);
    QCOMPARE(bands, bandCalls);
    QCOMPARE(items, itemCalls);
}

void ReportEngineTest::blankTemplateRendersOnePage_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("empty data") << 0;
    QTest::newRow("500 rows") << 500;
}

void ReportEngineTest::blankTemplateRendersOnePage()
{
    QFETCH(int, rows);
    // The shipped template is found under the directory named by TABULON_SOURCE_DIR, so that
    // variable must be set when the test runs.
    const QString path = qEnvironmentVariable("TABULON_SOURCE_DIR")
        + QStringLiteral("/platform/report/templates/报表.fr3");
    ReportTemplate blank;
    QString error;
    QVERIFY2(loadReportTemplate(path, &blank, &error), qPrintable(error));
    // The file on disk must load to exactly the in-code blank template, so the two can't drift
    // apart.
    QCOMPARE(blank, blankReportTemplate());

    const auto model = makeLoadingModel(rows);
    const PreparedReport prepared = ReportEngine::prepare(blank, model.get());
    const QString pdf = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY2(exportReportPdf(prepared, pdf, &error), qPrintable(error));
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    // Whatever the row count, the blank template yields a single page with no text, not a page per
    // record.
    QVERIFY(pages.first().trimmed().isEmpty());
}

void ReportEngineTest::exportsCarryTheRecords()
{
    const auto model = makeLoadingModel(100);
    const PreparedReport prepared = ReportEngine::prepare(makeListTemplate(false), model.get());
    // At forty a page, 100 records split into 40 + 40 + 20, which makes three pages.
    QCOMPARE(prepared.pageCount(), 3);
    QString error;

    const QString html = m_dir.filePath(QStringLiteral("list.htm"));
    QVERIFY2(exportReportHtml(prepared, html, &error), qPrintable(error));
    QFile htmlFile(html);
    QVERIFY(htmlFile.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(htmlFile.readAll());
    // The HTML holds one element with class page for each prepared page, and each record name must
    // appear as the whole text of an element.
    QCOMPARE(htmlText.count(QStringLiteral("class=\"page\"")), 3);
    QVERIFY(htmlText.contains(QStringLiteral(">客户0001<")));
    QVERIFY(htmlText.contains(QStringLiteral(">客户0100<")));

    const QString csv = m_dir.filePath(QStringLiteral("list.csv"));
    QVERIFY2(exportReportCsv(prepared, csv, &error), qPrintable(error));
    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    // CSV lines are split on CRLF and fields on semicolons: the title line, the column header, one
    // line per record, and the summary line somewhere after.
    const QStringList lines = QString::fromUtf8(csvFile.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(0), QStringLiteral("付油记录清单"));
    QCOMPARE(lines.at(1), QStringLiteral("类别;客户;数量"));
    QCOMPARE(lines.at(2), QStringLiteral("甲组;客户0001;1.5"));
    QVERIFY(lines.contains(QStringLiteral("总计;100;7575.00")));

    QStringList pngs;
    // Rendering at 72 dpi fills pngs with one file path per page, so three pages give three paths.
    QVERIFY2(exportReportPng(prepared, m_dir.filePath(QStringLiteral("list.png")), &pngs, &error, 72),
             qPrintable(error));
    QCOMPARE(pngs.size(), 3);
    const QImage first(pngs.first());
    // An A4 page is 210 x 297 mm, so at 72 dpi the image is qRound(595.28) = 595 by qRound(841.89)
    // = 842 pixels.
    QCOMPARE(first.size(), QSize(qRound(210 * 72 / 25.4), qRound(297 * 72 / 25.4)));
}

QTEST_MAIN(ReportEngineTest)
#include "tst_report_engine.moc"
