#pragma once

#include "SqlDialect.h"

// Turns typed-in texts into the values an engine stores, for engines that do
// not convert texts themselves. It accepts and refuses what SQL Server's own
// conversion accepts and refuses, so a value behaves alike on every engine:
// an empty text is 0 for numbers and Booleans and 1900-01-01 for dates.
namespace InputConversion {
InputValue convert(FieldType type, const QString& text);
// The canonical stored form of a date and time.
QString canonicalDateTime(const QDateTime& dt);
}
