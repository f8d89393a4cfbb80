#pragma once
// Turning data values and totals into the text an item prints.

#include "platform/report/ReportTemplate.h"

#include <QVariant>

namespace tabulon::report {

// A data value as the item shows it. Values that do not fit the format (text under a number
// format, an unreadable date) are shown as they are.
QString formatValue(const QVariant &value, const ValueFormat &format);

// A computed number (sum, count) as the item shows it; without a format, as few digits as needed.
QString formatNumber(double value, const ValueFormat &format);

// Reads a cell's display text as a number for totals; false when it is not one.
bool numericValue(const QVariant &value, double *number);

} // namespace tabulon::report
