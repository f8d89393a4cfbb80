#pragma once

#include "db/FieldDef.h"

#include <QList>
#include <QString>
#include <QStringList>

class SqlDialect;

// The statement of the query command: the rows of a table whose fields match
// the texts typed into the edit area, newest 编号 first, followed by one row
// with the sums of the Int and Float fields over the same rows.
namespace QueryStatement {

struct Edit {
    QString field;     // the edit's label text
    FieldType type = FieldType::VarChar;
    QString text;      // as typed; "a,b" means a or b
};

struct Input {
    QString columnList;        // "编号,<field>,..."
    QString table;
    QStringList fieldNames;    // visible fields, in order
    QStringList fieldTypes;    // their stored type texts
    QList<Edit> edits;         // in the order of the edit area
    QString relation = QStringLiteral(" and ");
    QString timeCondition;     // " (<column>  between ...)" or empty
};

struct Result {
    QStringList lines;   // select, condition, totals, condition, order
    QString condition;   // the condition kept as the last query condition
    QString error;       // a name that may not go into a statement, or a text the engine cannot compare
    bool refused = false;   // true when a name was refused (nothing to run)
};

Result build(const Input& in, const SqlDialect& dialect);

} // namespace QueryStatement
