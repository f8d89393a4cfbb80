#pragma once

#include <QString>

// Words that the engines reserve and refuse as column names unless quoted:
// SQL Server's reserved keywords, and those of PostgreSQL and SQLite. The
// system writes field names unquoted, so none of them may name a field.
namespace ReservedWords {

bool contains(const QString& name);   // compared without regard to letter case

} // namespace ReservedWords
