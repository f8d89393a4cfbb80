// The common look of dialogs and grids: StyleDialog and StyleGrid.
#include "CommonLook.h"
#include "GridSorting.h"

#include "platform/WinColor.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QTableView>
#include <QWidget>

namespace {

// Fixed cells (titles and row indicator) of every grid: a light blue.
constexpr int kFixedCellColor = 15847087;

} // namespace

void StyleDialog(QWidget* form, const QString& caption, const WindowLook& Look)
{
    if (!form)
        return;
    // Raised 3-D edges, key preview and transparent colour have no counterpart:
    // Qt dialogs are flat, see keys through event filters and are opaque.
    form->setAttribute(Qt::WA_TranslucentBackground, false);

    // Font: the main window's name, its size + 3, bold, its colour.
    QFont font(Look.fontName);
    font.setPointSize(Look.fontSize + 3);
    font.setBold(true);
    form->setFont(font);
    QPalette pal = form->palette();
    pal.setColor(QPalette::WindowText, Look.fontColor);
    pal.setColor(QPalette::Text, Look.fontColor);
    pal.setColor(QPalette::ButtonText, Look.fontColor);

    // A dialog window with the system menu and close box only, its own top-level window.
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint);

    // Fixed size: as laid out for the larger font, never smaller than it was made.
    if (QLayout* layout = form->layout())
        layout->activate();
    QSize size = form->size();
    if (!form->testAttribute(Qt::WA_Resized) && form->sizeHint().isValid())
        size = form->sizeHint();
    size = size.expandedTo(form->minimumSizeHint());
    form->setFixedSize(size);

    // Centred on the screen, in its normal state, hidden until the caller shows it.
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        form->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    form->setWindowState(Qt::WindowNoState);
    form->setVisible(false);

    form->setWindowTitle(caption);

    // Colour: the main window's.
    pal.setColor(QPalette::Window, Look.windowColor);
    form->setPalette(pal);
    form->setAutoFillBackground(true);
}

void StyleGrid(QTableView* grid)
{
    if (!grid)
        return;
    // Title clicks sort the rows already fetched (Ctrl adds a column) and mark
    // the sort; the indicator column shows each row's number.
    installGridSorting(grid);
    QHeaderView* titles = grid->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setHighlightSections(true);
    QHeaderView* indicator = grid->verticalHeader();
    indicator->setVisible(true);
    indicator->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Flat look with a single border.
    grid->setFrameShape(QFrame::Box);
    grid->setFrameShadow(QFrame::Plain);
    grid->setLineWidth(1);

    // Colour of the fixed cells.
    const QColor fixed = WinColor::toQColor(kFixedCellColor);
    const QString css = QStringLiteral("QHeaderView::section { background-color: %1; border: 0px;"
                                       " border-right: 1px solid %2; border-bottom: 1px solid %2; padding: 0px 3px; }")
                            .arg(fixed.name(), fixed.darker(130).name());
    for (QHeaderView* h : {titles, indicator}) {
        QPalette pal = h->palette();
        pal.setColor(QPalette::Button, fixed);
        pal.setColor(QPalette::Window, fixed);
        h->setPalette(pal);
        h->setStyleSheet(css);
    }
    const QString corner = QStringLiteral("QTableCornerButton::section { background-color: %1; border: 0px;"
                                          " border-right: 1px solid %2; border-bottom: 1px solid %2; }")
                               .arg(fixed.name(), fixed.darker(130).name());
    if (!grid->styleSheet().contains(QLatin1String("QTableCornerButton")))
        grid->setStyleSheet(grid->styleSheet() + corner);
}

void setGridModel(QTableView* grid, QAbstractItemModel* model)
{
    if (!grid)
        return;
    if (GridSortProxy* proxy = gridSortProxy(grid)) {
        if (proxy->sourceModel() != model)
            proxy->setSourceModel(model);
        if (grid->model() != proxy)
            grid->setModel(proxy);
        return;
    }
    grid->setModel(model);
}

int gridSourceRow(const QTableView* grid, int viewRow)
{
    if (!grid || viewRow < 0)
        return viewRow;
    if (GridSortProxy* proxy = gridSortProxy(grid); proxy && grid->model() == proxy) {
        const QModelIndex source = proxy->mapToSource(proxy->index(viewRow, 0));
        return source.isValid() ? source.row() : -1;
    }
    return viewRow;
}
