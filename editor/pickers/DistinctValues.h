#pragma once

#include <QString>
#include <QStringList>

// The values a field holds, each once: what the value picker offers.
namespace DistinctValues {

// The statement; table and field must be checked identifiers.
QString statement(const QString& table, const QString& field);
// Runs it on the connection (throws DbError).
QStringList read(const QString& connection, const QString& table, const QString& field);

} // namespace DistinctValues
