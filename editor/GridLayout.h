#pragma once

#include "db/FieldDef.h"

#include <QHash>
#include <QString>

class QFontMetrics;
class QTableView;

// The grid-layout sections of ParaQry.ini: one section per window caption,
// one key per grid column (its field name) holding the column's width.
namespace GridLayout {

constexpr int DefaultWidth = 100;

// The width a column of the type needs for its values as the grid shows them
// (a date and time whole), never less than DefaultWidth.
int displayWidth(FieldType type, const QFontMetrics& metrics);

// Sets every column's width from the section and centres the titles. A column
// without a key gets the display width of its field's type (by field name in
// `types`; DefaultWidth for names not there).
void apply(QTableView* grid, const QString& iniPath, const QString& section,
           const QHash<QString, FieldType>& types = {});
// Writes every column's current width; false with the reason when the file
// cannot be written.
bool save(const QTableView* grid, const QString& iniPath, const QString& section, QString* error);

} // namespace GridLayout
