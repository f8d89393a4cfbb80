#pragma once

#include <QString>
#include <QStringList>

class SqlDialect;

// The filter bar's statement: every row of the table, or the rows whose field
// compares with the value, newest first. The value is always a quoted text
// literal; "约等于" is a Like with the value wrapped in "%".
namespace FilterStatement {

// The bar's operators, in their order.
const QStringList& operators();

// Field, operator and value as the bar holds them (trimmed here). The field
// must be a plain identifier and the operator one of the list, else the
// statement selects every row.
// The dialect writes the Like and the value's literal for its engine (the SQL
// Server text is the system's own, the value an N'…' literal).
QString build(const QString& columnList, const QString& table, const QString& field, const QString& op,
              const QString& value, const SqlDialect* dialect = nullptr);

} // namespace FilterStatement
