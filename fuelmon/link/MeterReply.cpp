/*
 * Turns one received meter line into a status code and a reading. ParseMeterReply finds the first
 * status byte, requires the rest to be printable ASCII forming an optional decimal number, and
 * encodes the byte as hex. The IsLoading helpers then classify that code.
 */
#include "fuelmon/link/MeterReply.h"

#include <QRegularExpression>

#include <algorithm>

namespace fuelmon {

namespace {

bool IsPrintableAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7E;
    });
}

bool IsDecimalNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    return pattern.match(text).hasMatch();
}

QString StatusCodeOf(char byte)
{
    return QString::fromLatin1(QByteArray(1, byte).toHex().toUpper());
}

} // namespace

bool IsStatusByte(char byte)
{
    return byte == StatusFinished || byte == StatusRunning || byte == StatusHeld || byte == StatusReady;
}

bool IsLoadingInProgress(const QString& statusCode)
{
    return statusCode == StatusCodeOf(StatusRunning) || statusCode == StatusCodeOf(StatusHeld);
}

bool IsLoadingFinished(const QString& statusCode)
{
    return statusCode == FinishedStatusCode;
}

std::optional<MeterReply> ParseMeterReply(const QByteArray& line)
{
    // Example: "\x00<  12.5 " starts at '<', giving code "3C" and reading "12.5"; ":" alone gives
    // "3A" with NoReading.
    const auto start = std::find_if(line.begin(), line.end(), IsStatusByte);
    if (start == line.end())
        return std::nullopt;
    const QByteArray rest = line.mid(start - line.begin() + 1);
    if (!IsPrintableAscii(rest))
        return std::nullopt;

    const QString number = QString::fromLatin1(rest).trimmed();
    // A second status byte after the first, as in "<=5", is printable but fails the number
    // pattern, so the line is refused.
    if (!number.isEmpty() && !IsDecimalNumber(number))
        return std::nullopt;
    MeterReply reply;
    reply.statusCode = StatusCodeOf(*start);
    reply.reading = number.isEmpty() ? NoReading : number;
    return reply;
}

} // namespace fuelmon
