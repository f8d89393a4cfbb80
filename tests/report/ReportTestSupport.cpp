/*
 * Supplies the report tests with a known data set, a list layout over its columns and a way to
 * read back a printed PDF. The model's rows take their group and quantity from groupOfRow and
 * quantityOfRow, which tests can also call to compute expected values. The template's detail,
 * group and summary bands refer by name to the model's 类别, 客户 and 数量 columns, and grouping adds a
 * header and a footer keyed on 类别. pdfPages turns a PDF written by a test into one text per page.
 */
#include "ReportTestSupport.h"

#include <QProcess>
#include <QtTest>

using namespace tabulon::report;

namespace reporttest {

// Rows are numbered from 1. Rows 1..50 get 甲组, rows 51..100 get 乙组, and so on. After ten groups,
// 500 rows, the stems wrap: row 501 gives (500 / 50) % 10 = 0, which is 甲组 again.
QString groupOfRow(int i)
{
    static const QString stems = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    return stems.at(((i - 1) / 50) % stems.size()) + QStringLiteral("组");
}

double quantityOfRow(int i)
{
    // Row 3 gives 4.5 and row 2 gives 3.
    return i * 1.5;
}

std::unique_ptr<QStandardItemModel> makeLoadingModel(int rows)
{
    // The model has one row per i and four columns, in the header order set next; rows = 0 gives
    // an empty model.
    auto model = std::make_unique<QStandardItemModel>(rows, 4);
    model->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("类别"),
                                      QStringLiteral("客户"), QStringLiteral("数量")});
    for (int i = 1; i <= rows; ++i) {
        model->setItem(i - 1, 0, new QStandardItem(QString::number(i)));
        model->setItem(i - 1, 1, new QStandardItem(groupOfRow(i)));
        // The customer number is zero-padded to four digits, so row 7 becomes 客户0007.
        model->setItem(i - 1, 2, new QStandardItem(QStringLiteral("客户%1").arg(i, 4, 10, QLatin1Char('0'))));
        // QString::number with its default format writes row 2's 3.0 as "3" and row 3's 4.5 as
        // "4.5".
        model->setItem(i - 1, 3, new QStandardItem(QString::number(quantityOfRow(i))));
    }
    return model;
}

namespace {

// Every item sits at y 0.5 with height 5, inside the 6 mm bands. A Text item holds its literal
// text; every other kind holds a field name, empty for Count. Sums are formatted as numbers with
// two decimals.
ReportItem textItem(ItemKind kind, double x, double width, const QString &textOrField)
{
    ReportItem item;
    item.kind = kind;
    item.x = x;
    item.y = 0.5;
    item.width = width;
    item.height = 5;
    if (kind == ItemKind::Text) item.text = textOrField;
    else item.field = textOrField;
    if (kind == ItemKind::Sum) {
        item.format.kind = FormatKind::Number;
        item.format.decimals = 2;
    }
    return item;
}

// Bands are made with no group field unless one is given; only the grouped header and footer pass
// 类别.
ReportBand band(BandKind kind, double height, QList<ReportItem> items, const QString &group = {})
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.items = std::move(items);
    b.groupField = group;
    return b;
}

} // namespace

ReportTemplate makeListTemplate(bool grouped)
{
    const QString group = QStringLiteral("类别");
    ReportTemplate t;
    t.title = QStringLiteral("付油记录");
    t.bands.append(band(BandKind::PageHeader, 20, {textItem(ItemKind::Text, 0, 120, QStringLiteral("付油记录清单"))}));
    t.bands.append(band(BandKind::ColumnHeader, 7,
                        {textItem(ItemKind::Text, 0, 30, QStringLiteral("类别")),
                         textItem(ItemKind::Text, 40, 40, QStringLiteral("客户")),
                         textItem(ItemKind::Text, 90, 30, QStringLiteral("数量"))}));
    t.bands.append(band(BandKind::Detail, 6,
                        {textItem(ItemKind::Field, 0, 30, group),
                         textItem(ItemKind::Field, 40, 40, QStringLiteral("客户")),
                         textItem(ItemKind::Field, 90, 30, QStringLiteral("数量"))}));
    // Grouping adds a header and a footer keyed on 类别. The footer repeats the summary's count and
    // its sum of 数量 for each group.
    if (grouped) {
        t.bands.append(band(BandKind::GroupHeader, 6, {textItem(ItemKind::Text, 0, 60, QStringLiteral("[类别]开始"))}, group));
        t.bands.append(band(BandKind::GroupFooter, 6,
                            {textItem(ItemKind::Text, 0, 30, QStringLiteral("[类别]小计")),
                             textItem(ItemKind::Count, 40, 20, QString()),
                             textItem(ItemKind::Sum, 90, 40, QStringLiteral("数量"))},
                            group));
    }
    t.bands.append(band(BandKind::Summary, 6,
                        {textItem(ItemKind::Text, 0, 30, QStringLiteral("总计")),
                         textItem(ItemKind::Count, 40, 20, QString()),
                         textItem(ItemKind::Sum, 90, 40, QStringLiteral("数量"))}));
    t.bands.append(band(BandKind::PageFooter, 10,
                        {textItem(ItemKind::Text, 0, 100, QStringLiteral("第[Page]页 共[TotalPages]页"))}));
    // normalize runs once, after every band has been appended.
    t.normalize();
    return t;
}

// The PDF is converted with pdftotext -layout to UTF-8 text on standard output. A timeout after 60
// s, a start failure or a non-zero exit all give an empty list and a warning.
QStringList pdfPages(const QString &pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << "pdftotext failed:" << process.readAllStandardError();
        return {};
    }
    // pdftotext separates pages with form feeds.
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // A trailing form feed leaves an empty last piece, which is dropped: "A\fB\f" splits to A, B
    // and an empty string, and two pages remain.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

} // namespace reporttest
