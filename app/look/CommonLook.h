#pragma once

#include "WindowLook.h"

#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

// The common look of dialogs and grids, applied just before they are shown.

// A dialog: the main window's font (size + 3, bold) and colours, a fixed size,
// centred on its screen, the caption as its title.
void StyleDialog(QWidget* form, const QString& caption, const WindowLook& look);
// A grid: flat, light blue titles and row numbers; title clicks (Ctrl for more
// columns) sort the rows already fetched on the client.
void StyleGrid(QTableView* grid);

// Sets a grid's rows, through the sort proxy of a grid given StyleGrid.
void setGridModel(QTableView* grid, QAbstractItemModel* model);
// The row of the grid's own model shown at a row of the grid.
int gridSourceRow(const QTableView* grid, int viewRow);
