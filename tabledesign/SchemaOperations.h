#pragma once

#include "db/FieldDef.h"
#include "db/SqlDialect.h"

#include <QList>
#include <QString>

// The schema of user tables: the field definition table Bsys_<name> and the
// data table Bd_<name> generated from it. Every function throws DbError when
// the engine refuses a statement.
namespace SchemaOperations {

// Checks a table name typed by a user (the part after "Bsys_"/"Bd_");
// returns the reason it cannot be used, or an empty text.
QString checkTableName(const QString& name);
// Checks definitions before anything is dropped: names, widths and decimals
// the engines would refuse. Returns the first problem, or an empty text.
QString checkDefinitions(const QList<FieldDef>& defs);

// Drops Bsys_<name> if it exists and creates it empty. The data table is not touched.
void createDefinitionTable(const QString& connection, const SqlDialect& dialect, const QString& name);

// The definitions of a table in 编号 order.
QList<FieldDef> readDefinitions(const QString& connection, const QString& name);
// Adds definition rows (编号 from 1 in the given order) to an empty definition table.
void writeDefinitions(const QString& connection, const QString& name, const QList<FieldDef>& defs);

// What rebuilding Bd_<name> from the definitions does to the rows it holds.
// Every row is kept, with its 编号 and date stamps; each column whose name
// survives is converted by the engine into its new type.
struct RebuildPlan {
    struct Loss {
        QString column;
        int values = 0;        // values that will be empty afterwards
        bool removed = false;  // the column is gone (or became a computed one)
    };
    bool dataTableExists = false;
    int rowCount = 0;
    QList<Loss> losses;    // columns that lose values, in the old table's order
    QString refusal;       // why the rows cannot be kept at all (empty: they can)

    bool losesValues() const { return !losses.isEmpty(); }
    // The question to ask before losing values: the table, its rows and the columns.
    QStringList question(const QString& name) const;
};

// Looks at the data table and its rows without changing anything (throws DbError).
RebuildPlan planRebuild(const QString& connection, const SqlDialect& dialect, const QString& name,
                        const QList<FieldDef>& defs);

// Drops and recreates Bd_<name> from the definitions and puts its rows back,
// all in one transaction: when the engine refuses the new table, the old one
// and its rows stay. Where values would be lost it changes nothing and throws,
// unless dropLostValues says the user agreed to lose them.
void rebuildDataTable(const QString& connection, const SqlDialect& dialect, const QString& name,
                      const QList<FieldDef>& defs, bool dropLostValues = false);

bool tableExists(const QString& connection, const SqlDialect& dialect, const QString& table);

// The names of the definition tables (Bsys_...), in the engine's order.
QStringList definitionTables(const QString& connection, const SqlDialect& dialect);
// Drops Bsys_<name> where it exists.
void dropDefinitionTable(const QString& connection, const SqlDialect& dialect, const QString& name);
// Drops Bsys_<name> and Bd_<name> where they exist.
void dropTable(const QString& connection, const SqlDialect& dialect, const QString& name);
// Creates Bsys_<target> (which must not exist) holding a copy of the
// definitions of `source`; the data table is not touched.
void copyDefinitions(const QString& connection, const SqlDialect& dialect, const QString& source,
                     const QString& target);
// A unique constraint or a unique index on one field of Bd_<name>.
void addUniqueKey(const QString& connection, const SqlDialect& dialect, const QString& name, const QString& field,
                  bool constraint);

} // namespace SchemaOperations
