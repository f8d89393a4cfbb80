// The common look: StyleDialog's settings and StyleGrid's client-side sorting,
// row numbers and fixed-cell colour.
#include "app/look/CommonLook.h"
#include "app/look/GridSorting.h"
#include "db/DataSetModel.h"
#include "db/Query.h"
#include "support/TestDatabase.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Reads every row of one column as display text, so a test can compare the order a grid shows
// against a literal list; a model with no rows gives an empty list.
QStringList column(const QAbstractItemModel* m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

// Rows (name, number) in the given order.
QStandardItemModel* makeModel(QObject* parent, const QList<QPair<QString, int>>& rows)
{
    // The model is parented to the caller's object, so it is deleted with the grid; it starts with
    // no rows and two columns, and each appendRow adds one row.
    auto* m = new QStandardItemModel(0, 2, parent);
    m->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("数量")});
    for (const auto& [name, n] : rows) {
        auto* a = new QStandardItem(name);
        auto* b = new QStandardItem;
        // The number is stored as an int in EditRole rather than as text, which is what lets the
        // sort tests tell value order (1, 2, 3, 10) from text order (1, 10, 2, 3).
        b->setData(n, Qt::EditRole);
        m->appendRow({a, b});
    }
    return m;
}

void clickTitle(QTableView& grid, int column, Qt::KeyboardModifiers mods = {})
{
    QHeaderView* h = grid.horizontalHeader();
    // Aims at the middle of the section in viewport coordinates, so the click lands on that
    // column's title whatever the section widths are.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    // The click is sent to the header's viewport, which is the widget that receives mouse events
    // for the sections.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, mods, at);
}

void fillNumbers(const QString& connection, int n)
{
    // Creates table T with rows 编号 1..n and a scrambled 值, so ordering by 编号 and ordering by 值
    // give different row orders.
    Query::exec(connection, {QStringLiteral("create table T (编号 integer, 值 integer)")});
    QSqlDatabase db = QSqlDatabase::database(connection);
    // One transaction around all n single-row inserts, committed together at the end.
    db.transaction();
    Query q(connection);
    q.setSql(QStringLiteral("insert into T (编号, 值) values (:A, :B)"));
    for (int i = 1; i <= n; ++i) {
        q.setParam(QStringLiteral("A"), i);
        // The modulo keeps each value in 0..n-1; with n = 1000 and i = 1 it gives 7919 % 1000 =
        // 919.
        q.setParam(QStringLiteral("B"), (i * 7919) % n);
        q.execSql();
    }
    db.commit();
}

} // namespace

class TestCommonLook : public QObject {
    Q_OBJECT

private slots:
    void styleDialog_data()
    {
        QTest::addColumn<QString>("fontName");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<QColor>("fontColor");
        QTest::addColumn<QColor>("windowColor");
        // Each row pairs the requested font size with the size the dialog should end up with,
        // three points larger in both rows: 9 gives 12 and 12 gives 15.
        QTest::newRow("defaults") << QStringLiteral("仿宋_GB2312") << 9 << 12 << QColor(Qt::black) << QColor(0xFC, 0xFC, 0xFC);
        QTest::newRow("size 12") << QStringLiteral("Noto Sans CJK SC") << 12 << 15 << QColor(0x80, 0, 0) << QColor(0xAF, 0xCE, 0xF1);
    }
    void styleDialog()
    {
        QFETCH(QString, fontName);
        QFETCH(int, fontSize);
        QFETCH(int, expectedSize);
        QFETCH(QColor, fontColor);
        QFETCH(QColor, windowColor);
        WindowLook look;
        look.fontName = fontName;
        look.fontSize = fontSize;
        look.fontColor = fontColor;
        look.windowColor = windowColor;

        // The dialog has a parent widget, yet the checks below still expect it to be its own
        // window.
        QWidget owner;
        QDialog dlg(&owner);
        auto* layout = new QVBoxLayout(&dlg);
        auto* label = new QLabel(QStringLiteral("第一步"), &dlg);
        layout->addWidget(label);
        // Sized before styling, so the later checks can show that the fixed size StyleDialog sets
        // is no smaller than this.
        dlg.resize(400, 300);
        StyleDialog(&dlg, QStringLiteral("系统参数"), look);

        QCOMPARE(dlg.font().family(), fontName);
        QCOMPARE(dlg.font().pointSize(), expectedSize);
        QVERIFY(dlg.font().bold());
        // The label sets no font or palette of its own, so these checks show that what StyleDialog
        // sets on the dialog reaches its children.
        QCOMPARE(label->font().pointSize(), expectedSize);   // children follow
        QCOMPARE(dlg.palette().color(QPalette::WindowText), fontColor);
        QCOMPARE(label->palette().color(QPalette::WindowText), fontColor);
        QCOMPARE(dlg.palette().color(QPalette::Window), windowColor);

        const Qt::WindowFlags f = dlg.windowFlags();
        // Only the system menu stays among the title-bar controls, and equal minimum and maximum
        // sizes leave the dialog unresizable.
        QVERIFY(f.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!f.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(dlg.isWindow());
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        QVERIFY(dlg.width() >= 400 && dlg.height() >= 300);

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A tolerance of one pixel allows for halving an odd difference between dialog and screen
        // sizes.
        QVERIFY(qAbs(dlg.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(dlg.geometry().center().y() - screen.center().y()) <= 1);
        QCOMPARE(dlg.windowState(), Qt::WindowNoState);
        // StyleDialog only prepares the dialog; showing it is left to the caller.
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("系统参数"));
    }

    void titleClicksSortOnTheClient()
    {
        QTableView grid;
        auto* model = makeModel(&grid, {{QStringLiteral("B"), 2}, {QStringLiteral("A"), 10}, {QStringLiteral("B"), 1},
                                        {QStringLiteral("A"), 3}});
        // After setGridModel the view's model is the sort proxy, not the source, which is what the
        // comparison with grid.model() below checks.
        setGridModel(&grid, model);
        StyleGrid(&grid);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        auto* proxy = gridSortProxy(&grid);
        QVERIFY(proxy);
        QCOMPARE(grid.model(), proxy);

        // Numbers sort by value, not as text.
        clickTitle(grid, 1);
        QCOMPARE(column(grid.model(), 1), (QStringList{"1", "2", "3", "10"}));
        // The sorted column gets a decoration in its title as the sort indicator.
        QVERIFY(!grid.model()->headerData(1, Qt::Horizontal, Qt::DecorationRole).isNull());
        // A second click on the same title reverses the order.
        clickTitle(grid, 1);
        QCOMPARE(column(grid.model(), 1), (QStringList{"10", "3", "2", "1"}));

        // Ctrl adds a second column: by 名称, then 数量 descending.
        clickTitle(grid, 0);
        // The plain click on 名称 makes it the only key; the first Ctrl click adds 数量 ascending and
        // the second turns it to descending, giving A 10, A 3, B 2, B 1.
        clickTitle(grid, 1, Qt::ControlModifier);
        clickTitle(grid, 1, Qt::ControlModifier);
        QCOMPARE(proxy->sortKeys().size(), 2);
        QCOMPARE(column(grid.model(), 1), (QStringList{"10", "3", "2", "1"}));
        QCOMPARE(column(grid.model(), 0), (QStringList{"A", "A", "B", "B"}));

        // Row numbers follow the order shown; sourceRow maps back.
        QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toInt(), 1);
        // The vertical header numbers rows 1..n in the order shown, not in source order.
        QCOMPARE(grid.model()->headerData(3, Qt::Vertical).toInt(), 4);
        // Shown row 0 (A 10) was source row 1, and shown row 3 (B 1) was source row 2.
        QCOMPARE(gridSourceRow(&grid, 0), 1);   // A 10
        QCOMPARE(gridSourceRow(&grid, 3), 2);   // B 1
        QCOMPARE(model->rowCount(), 4);          // the source itself is untouched
        QCOMPARE(model->index(0, 1).data().toInt(), 2);

        // A new set of rows brings back their own order.
        auto* other = makeModel(&grid, {{QStringLiteral("丙"), 5}, {QStringLiteral("丁"), 4}});
        // The same proxy object stays in place for the new model but drops its keys, so the new
        // rows appear in their own order.
        setGridModel(&grid, other);
        QCOMPARE(column(grid.model(), 1), (QStringList{"5", "4"}));
        QVERIFY(proxy->sortKeys().isEmpty());
    }

    // Rows added after a sort follow the sorted ones; removed rows leave the rest in order.
    void rowsChangedAfterASort()
    {
        QTableView grid;
        auto* model = makeModel(&grid, {{QStringLiteral("B"), 2}, {QStringLiteral("A"), 10}, {QStringLiteral("B"), 1},
                                        {QStringLiteral("A"), 3}});
        // StyleGrid runs before setGridModel here, the reverse of the previous test, and a proxy
        // is still there to drive.
        StyleGrid(&grid);
        setGridModel(&grid, model);
        // The proxy is driven directly, without showing the grid or clicking.
        gridSortProxy(&grid)->titleClicked(1, false);
        QCOMPARE(column(grid.model(), 1), (QStringList{"1", "2", "3", "10"}));
        // Removing source row 0 (B 2) drops value 2 and leaves the remaining rows sorted.
        model->removeRow(0);
        QCOMPARE(column(grid.model(), 1), (QStringList{"1", "3", "10"}));
        auto* c = new QStandardItem;
        c->setData(0, Qt::EditRole);
        model->appendRow({new QStandardItem(QStringLiteral("C")), c});
        auto* d = new QStandardItem;
        d->setData(5, Qt::EditRole);
        model->insertRow(0, {new QStandardItem(QStringLiteral("D")), d});
        // D 5, inserted at source row 0, and C 0, appended at the end, are not placed by value:
        // both follow the sorted rows, in source order.
        QCOMPARE(column(grid.model(), 1), (QStringList{"1", "3", "10", "5", "0"}));
        gridSortProxy(&grid)->titleClicked(1, true);   // reversed, now over every row
        // A fresh sort takes in all five rows, including the two added after the first sort.
        QCOMPARE(column(grid.model(), 1), (QStringList{"10", "5", "3", "1", "0"}));
    }

    void fixedCellsAndIndicator()
    {
        QTableView grid;
        setGridModel(&grid, makeModel(&grid, {{QStringLiteral("甲"), 1}}));
        StyleGrid(&grid);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // StyleGrid turns on the row-number header.
        QVERIFY(grid.verticalHeader()->isVisible());
        QCOMPARE(grid.frameShape(), QFrame::Box);
        QCOMPARE(grid.frameShadow(), QFrame::Plain);
        const QImage titles = grid.horizontalHeader()->grab().toImage();
        // The pixel is taken a few pixels in from the right edge of the title bar, and that spot
        // must show the fixed-cell colour.
        QCOMPARE(titles.pixelColor(titles.width() - 3, 2), QColor(0xAF, 0xCE, 0xF1));   // 15847087
        const QImage indicator = grid.verticalHeader()->grab().toImage();
        // The row-number header uses the same fixed-cell colour.
        QCOMPARE(indicator.pixelColor(2, 2), QColor(0xAF, 0xCE, 0xF1));
    }

    // Sorting touches only the rows fetched so far; a new statement resets it.
    void sortsOnlyFetchedRows_data() { addBackendRows(); }
    void sortsOnlyFetchedRows()
    {
        QFETCH(int, backend);
        OPEN_TEST_DATABASE(db, backend);
        // 1000 rows, so with a page-reading model most rows stay unread after the first page.
        fillNumbers(db.connectionName(), 1000);
        const QString select = QStringLiteral("select 编号, 值 from T order by 编号");

        QTableView grid;
        StyleGrid(&grid);
        DataSetModel growing(db.connectionName());
        growing.setQuery(select);
        setGridModel(&grid, &growing);
        auto* proxy = gridSortProxy(&grid);
        // After setQuery only the first page is read.
        QCOMPARE(growing.rowCount(), DataSetModel::PageSize);
        proxy->titleClicked(1, false);
        proxy->titleClicked(1, false);   // descending
        // Sorting twice (ascending, then descending) reads no further page.
        QCOMPARE(growing.rowCount(), DataSetModel::PageSize);
        QVERIFY(growing.canFetchMore({}));
        QCOMPARE(growing.pagesRead(), 1);
        int topOfFirstPage = 0;
        for (int r = 0; r < DataSetModel::PageSize; ++r)
            topOfFirstPage = qMax(topOfFirstPage, growing.value(r, 1).toInt());
        QCOMPARE(proxy->index(0, 1).data().toInt(), topOfFirstPage);
        // Rows fetched later come after the sorted ones, in the statement's order.
        proxy->fetchMore({});
        // fetchMore through the proxy reads one more page into the source.
        QCOMPARE(proxy->rowCount(), 2 * DataSetModel::PageSize);
        // Shown row PageSize holds 编号 PageSize + 1: the new page follows the sorted one, unsorted
        // and in the statement's 编号 order.
        QCOMPARE(proxy->index(DataSetModel::PageSize, 0).data().toInt(), DataSetModel::PageSize + 1);
        growing.setQuery(select);
        // Running a statement on the source clears the proxy's keys, and row 0 is back to 编号 1.
        QVERIFY(proxy->sortKeys().isEmpty());
        QCOMPARE(proxy->index(0, 0).data().toInt(), 1);

        // A model that knows its count: only the rows shown take part.
        DataSetModel counted(db.connectionName());
        // The third argument is a count statement from the dialect, which lets the model report
        // all 1000 rows before reading them.
        counted.setQuery(select, {}, db.dialect().countOf(select));
        setGridModel(&grid, &counted);
        QCOMPARE(proxy->rowCount(), 1000);
        for (int r = 0; r < 20; ++r)
            proxy->index(r, 0).data();
        proxy->titleClicked(1, false);
        // The sort read no further page, so only the rows already read were reordered and row
        // PageSize still holds 编号 PageSize + 1.
        QCOMPARE(counted.pagesRead(), 1);
        QCOMPARE(proxy->index(DataSetModel::PageSize, 0).data().toInt(), DataSetModel::PageSize + 1);
        QVERIFY(proxy->index(0, 1).data().toInt() <= proxy->index(1, 1).data().toInt());
    }
};

// QTEST_MAIN creates the application object that the widget tests need, then runs each private
// slot in turn.
QTEST_MAIN(TestCommonLook)
#include "test_common_look.moc"
