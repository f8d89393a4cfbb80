#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace fuelmon {

// The lane reading when the lane has no reading.
inline const QString NoReading = QStringLiteral("Null");

// What one meter reply says about its lane.
struct MeterReply
{
    QString statusCode; // the reply's first byte as two upper-case hex digits (':' -> "3A")
    QString reading;    // kilograms as a decimal number text, or NoReading
};

// Reads one reply line, given without its CR LF. The line is printable ASCII; its first
// byte is the status, its rest (trimmed) the reading when it is a decimal number such
// as "1234.5" or "-0.25", else the lane has no reading. An empty line, or one holding a
// control or non-ASCII byte, is no reply at all (nullopt).
std::optional<MeterReply> ParseMeterReply(const QByteArray& line);

} // namespace fuelmon
