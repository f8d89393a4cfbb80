/*
 * Reads and writes the lanes' totals and choice texts in the option ini file, with the lane label
 * used as key or section name. Reading fills a fixed array indexed by lane minus one. Writing
 * follows a set order of keys, and resetting writes only the totals section.
 */
#include "fuelmon/console/LaneStore.h"

#include "platform/IniFile.h"

namespace fuelmon {

QString LaneLabel(int lane)
{
    return QString::number(lane) + QLatin1Char('#');
}

LaneStates ReadLaneStates(const IniFile& ini)
{
    LaneStates states;
    // Every total comes from the one totals section, keyed by the lane label; the choices come
    // from per-lane sections.
    for (int n = 1; n <= LaneCount; ++n)
        states[n - 1].total = ini.readString(TotalsSection, LaneLabel(n), DefaultTotal);
    for (int n = 1; n <= LaneCount; ++n) {
        LaneState& s = states[n - 1];
        const QString section = LaneLabel(n);
        s.customer = ini.readString(section, CustomerKey);
        s.product = ini.readString(section, ProductKey);
        s.mode = ini.readString(section, ModeKey);
        s.direction = ini.readString(section, DirectionKey);
    }
    return states;
}

void WriteLaneStates(IniFile& ini, const LaneStates& states)
{
    for (int n = 1; n <= LaneCount; ++n)
        ini.writeString(TotalsSection, LaneLabel(n), states[n - 1].total);
    // Member pointers pair each key with the LaneState field it holds. The outer loop therefore
    // writes one key for all lanes before it moves to the next key.
    const std::pair<const QString*, QString LaneState::*> choices[] = {
        {&CustomerKey, &LaneState::customer},
        {&ProductKey, &LaneState::product},
        {&ModeKey, &LaneState::mode},
        {&DirectionKey, &LaneState::direction},
    };
    for (const auto& [key, member] : choices) {
        for (int n = 1; n <= LaneCount; ++n)
            ini.writeString(LaneLabel(n), *key, states[n - 1].*member);
    }
}

// Writes ResetTotal, whose text ("0.0") is not the same as DefaultTotal ("0.00").
void ResetLaneTotals(IniFile& ini)
{
    for (int n = 1; n <= LaneCount; ++n)
        ini.writeString(TotalsSection, LaneLabel(n), ResetTotal);
}

} // namespace fuelmon
