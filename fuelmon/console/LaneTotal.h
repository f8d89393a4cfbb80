#pragma once

#include <QString>

#include <optional>

namespace fuelmon {

// A decimal number text as the console reads readings and totals ("1234.5", "-0.25").
std::optional<double> NumberOfText(const QString& text);

// The lane total after a loading: total + reading, written with two decimals and no
// thousands separator. A total "Null" counts as 0. Nullopt, with `error` set, when the
// reading or the total is not a number.
std::optional<QString> AddToLaneTotal(const QString& total, const QString& reading, QString* error = nullptr);

} // namespace fuelmon
