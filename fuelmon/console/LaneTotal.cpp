/*
 * Parses number texts with a fixed locale and adds a reading to a lane total, returning text with
 * two decimals.
 */
#include "fuelmon/console/LaneTotal.h"

#include "fuelmon/link/MeterReply.h"

#include <QLocale>

#include <cmath>

namespace fuelmon {

std::optional<double> NumberOfText(const QString& text)
{
    bool ok = false;
    // The C locale fixes '.' as the decimal point whatever the system locale is. Trimming lets
    // surrounding blanks through, and the isfinite check turns away infinity and NaN.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<QString> AddToLaneTotal(const QString& total, const QString& reading, QString* error)
{
    const std::optional<double> quantity = NumberOfText(reading);
    if (!quantity) {
        if (error)
            *error = QStringLiteral("读数“%1”不是有效的数字").arg(reading);
        return std::nullopt;
    }
    // A total equal to NoReading, compared case-sensitively, counts as 0. For example, total
    // "12.5" plus reading "3.25" gives "15.75".
    const std::optional<double> sum =
        total.compare(NoReading, Qt::CaseSensitive) == 0 ? std::optional<double>(0.0) : NumberOfText(total);
    if (!sum) {
        if (error)
            *error = QStringLiteral("累计“%1”不是有效的数字").arg(total);
        return std::nullopt;
    }
    return QString::number(*sum + *quantity, 'f', 2);
}

} // namespace fuelmon
