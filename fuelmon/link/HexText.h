#pragma once

#include <QByteArray>
#include <QString>

namespace fuelmon {

// The poll command every meter understands, as it is kept: hex digit pairs.
inline constexpr char PollCommandHex[] = "3B 31 31 31 31 0D 0A";

// Turns a text of hex digit pairs into the bytes they denote. Characters that are
// not hex digits separate the pairs; a lone digit before a separator is one byte.
QByteArray HexTextToBytes(const QString& text);

// The 7 bytes of the poll command: ";1111" CR LF.
QByteArray PollCommand();

} // namespace fuelmon
