#pragma once

#include <QString>

// The system keeps Chinese text in varchar columns and sends text parameters
// as narrow characters, so a SQL Server database serves it only where its
// collation's code page holds Chinese: the simplified Chinese code page 936
// (Chinese_PRC_*) or UTF-8 (collations ending in _UTF8).
namespace SqlServerCollation {

// The collation the system asks for.
QString recommended();

// One row: the database's collation (column Collation) and its code page (CodePage).
QString statement();

bool holdsChinese(int codePage);

// Empty when the database behind the connection can hold Chinese text; else
// the message that says so and names the collation to use. A failed check
// gives the server's text.
QString check(const QString& connection, const QString& database);

} // namespace SqlServerCollation
