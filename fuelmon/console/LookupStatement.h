#pragma once

#include <QString>

class SqlDialect;

namespace fuelmon {

// The three lookups of the lane panel's choice boxes.
enum class LookupKind { Customer, Product, Mode };

struct LookupTable
{
    QString table;      // the word list ("Bd_客户名称")
    QString nameColumn; // the word ("客户名称")
};

LookupTable LookupTableOf(LookupKind kind);

// The statement that finds a code anywhere inside a word's short code (简码) or the
// word itself. The pattern "%" + code + "%" goes in as the dialect's string literal.
QString LookupStatement(LookupKind kind, const QString& code, const SqlDialect& dialect);

} // namespace fuelmon
