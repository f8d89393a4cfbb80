#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace fuelmon {

// The lane reading when the lane has no reading.
inline const QString NoReading = QStringLiteral("Null");

// The status bytes a meter begins its replies with, and their codes (the byte as two
// upper-case hex digits). Any other byte is never the start of a reply.
inline constexpr char StatusFinished = ':'; // "3A": the loading has ended, its reading is final
inline constexpr char StatusRunning = '<';  // "3C": a loading is running
inline constexpr char StatusHeld = '=';     // "3D": a loading is held (no flow) but not ended
inline constexpr char StatusReady = '@';    // "40": no loading under way

inline const QString FinishedStatusCode = QStringLiteral("3A");

// True for the status bytes above.
bool IsStatusByte(char byte);

// True when the status code says a loading is still under way ("3C", "3D"): its reading
// will still change.
bool IsLoadingInProgress(const QString& statusCode);

// True when the status code says the loading has ended ("3A"): its reading is final.
bool IsLoadingFinished(const QString& statusCode);

// What one meter reply says about its lane.
struct MeterReply
{
    QString statusCode; // the status byte as two upper-case hex digits (':' -> "3A")
    QString reading;    // kilograms as a decimal number text, or NoReading
};

// Reads one received line, given without its CR LF. The reply starts at the line's first
// status byte; whatever came before it (line noise) is skipped. After the status byte
// comes either nothing (the meter has no reading) or a decimal number such as "1234.5"
// or "-0.25", with blanks allowed around it. Anything else - no status byte, other text
// after it, a control or non-ASCII byte in the reply - is no reply at all (nullopt).
std::optional<MeterReply> ParseMeterReply(const QByteArray& line);

} // namespace fuelmon
