#pragma once

#include "db/FieldDef.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class AppFixture;
class TTabulonFrm;

// Tables and editors for the editor's tests: a user table made from field
// definitions, rows put in with chosen creation times, and an editor opened
// on it as the menu would open it.
namespace EditorRig {

FieldDef field(const QString& name, const QString& type, bool visible = true, bool chinese = true);

// Creates Bsys_<name> and Bd_<name> from the definitions.
void createTable(AppFixture& app, const QString& name, const QList<FieldDef>& defs);
// Adds a row; values are typed-in texts for the named columns. The rows'
// creation times follow the order of the calls (later is newer).
void addRow(AppFixture& app, const QString& name, const QStringList& columns, const QStringList& values);

// Opens the editor for the table as the menu does and builds it at once.
TTabulonFrm* open(AppFixture& app, const QString& name);
// Closes the open editor.
void close(AppFixture& app);

// One value of a table (first row of the statement).
QVariant scalar(AppFixture& app, const QString& statement);

} // namespace EditorRig
