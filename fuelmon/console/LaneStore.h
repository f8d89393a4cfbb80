#pragma once

#include "fuelmon/link/PortNames.h"

#include <QString>

#include <array>

class IniFile;

namespace fuelmon {

// Option.ini lane sections: the totals of all lanes in section "LeiJi" under the lane
// labels, and each lane's choices in a section named by its label ("7#").
inline const QString TotalsSection = QStringLiteral("LeiJi");
inline const QString CustomerKey = QStringLiteral("KeHuMingCHeng");
inline const QString ProductKey = QStringLiteral("PinMing");
inline const QString ModeKey = QStringLiteral("CheHao"); // the mode box, not a vehicle number
inline const QString DirectionKey = QStringLiteral("JinChuHuo");

inline const QString DefaultTotal = QStringLiteral("0.00");
inline const QString ResetTotal = QStringLiteral("0.0");

// "1#" ... "20#".
QString LaneLabel(int lane);

// What the console keeps of a lane between openings, all texts as they stand.
struct LaneState
{
    QString total = DefaultTotal;
    QString customer;
    QString product;
    QString mode;
    QString direction;
};

using LaneStates = std::array<LaneState, LaneCount>; // index lane - 1

// Missing keys give "0.00" for a total and an empty text for a choice.
LaneStates ReadLaneStates(const IniFile& ini);

// Writes the totals of lanes 1 to 20, then the customers, products, modes and
// directions, each of lanes 1 to 20 in order; empty texts are written too.
void WriteLaneStates(IniFile& ini, const LaneStates& states);

// Sets every lane total to "0.0"; nothing else in the file changes.
void ResetLaneTotals(IniFile& ini);

} // namespace fuelmon
