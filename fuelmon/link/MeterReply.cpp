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

} // namespace

std::optional<MeterReply> ParseMeterReply(const QByteArray& line)
{
    if (line.isEmpty() || !IsPrintableAscii(line))
        return std::nullopt;

    MeterReply reply;
    reply.statusCode = QString::fromLatin1(line.left(1).toHex().toUpper());
    const QString rest = QString::fromLatin1(line.mid(1)).trimmed();
    reply.reading = IsDecimalNumber(rest) ? rest : NoReading;
    return reply;
}

} // namespace fuelmon
