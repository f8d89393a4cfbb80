/*
 * Reads and writes the grid's column widths in an ini section, with one key per column taken from
 * its header text. apply sets each width from the section and falls back to a width by field type.
 * save writes the current widths back and flushes them. Because columns are matched by title, two
 * columns with the same title share one key.
 */
#include "GridLayout.h"

#include "platform/IniFile.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

namespace GridLayout {

namespace {

QString columnField(const QTableView* grid, int column)
{
    return grid->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// Room for the cell's margins and the grid line.
constexpr int kCellPadding = 16;

} // namespace

int displayWidth(FieldType type, const QFontMetrics& metrics)
{
    if (type == FieldType::DateTime)
        return qMax(DefaultWidth, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + kCellPadding);
    return DefaultWidth;
}

void apply(QTableView* grid, const QString& iniPath, const QString& section, const QHash<QString, FieldType>& types)
{
    if (!grid->model())
        return;
    const IniFile ini(iniPath);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    QFont cellFont = grid->font();
    // Measured in bold, so the fallback is wide enough whichever weight a cell is drawn in.
    cellFont.setBold(true);   // the widest a cell is drawn
    const QFontMetrics metrics(cellFont);
    for (int i = 0; i < grid->model()->columnCount(); ++i) {
        const QString field = columnField(grid, i);
        const int fallback = displayWidth(types.value(field, FieldType::Unknown), metrics);
        grid->setColumnWidth(i, ini.readInteger(section, field, fallback));
    }
}

bool save(const QTableView* grid, const QString& iniPath, const QString& section, QString* error)
{
    // With no model there is nothing to write, and that counts as success.
    if (!grid->model())
        return true;
    IniFile ini(iniPath);
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        ini.writeInteger(section, columnField(grid, i), grid->columnWidth(i));
    // Only the flush reports whether the file was written.
    return ini.flush(error);
}

} // namespace GridLayout
