#pragma once

#include <QString>

class QTableView;

// The grid-layout sections of ParaQry.ini: one section per window caption,
// one key per grid column (its field name) holding the column's width.
namespace GridLayout {

constexpr int DefaultWidth = 100;

// Sets every column's width from the section (DefaultWidth where there is no
// key) and centres the titles.
void apply(QTableView* grid, const QString& iniPath, const QString& section);
// Writes every column's current width; false with the reason when the file
// cannot be written.
bool save(const QTableView* grid, const QString& iniPath, const QString& section, QString* error);

} // namespace GridLayout
