#include "GridLayout.h"

#include "platform/IniFile.h"

#include <QHeaderView>
#include <QTableView>

namespace GridLayout {

namespace {

QString columnField(const QTableView* grid, int column)
{
    return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

void apply(QTableView* grid, const QString& iniPath, const QString& section)
{
    if (!grid->model())
        return;
    const IniFile ini(iniPath);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        grid->setColumnWidth(i, ini.readInteger(section, columnField(grid, i), DefaultWidth));
}

bool save(const QTableView* grid, const QString& iniPath, const QString& section, QString* error)
{
    if (!grid->model())
        return true;
    IniFile ini(iniPath);
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        ini.writeInteger(section, columnField(grid, i), grid->columnWidth(i));
    return ini.flush(error);
}

} // namespace GridLayout
