/*
 * Compares each round's answers with a remembered list of units and turns the differences into
 * events. Round finds a unit by the low 48 bits of its MAC through m_index, which holds positions
 * in m_units, so the two must change together. A dropped unit that answers again counts as new.
 */
#include "cli/FindWatch.h"

#include <algorithm>

namespace findcli {

namespace {

constexpr std::uint64_t kMacBits = 0xFFFFFFFFFFFFull;

// The MAC is left out: Round compares only two entries found under the same one.
bool SameValues(const DeviceInfo& a, const DeviceInfo& b) {
    return a.kind == b.kind && a.address == b.address && a.version == b.version;
}

}  // namespace

// At least 1, since with 0 the erase in Round would also take units that had just answered.
CUnitWatch::CUnitWatch(int goneAfter, std::size_t maxUnits)
    : m_nGoneAfter(std::max(goneAfter, 1)), m_nMaxUnits(maxUnits) {}

std::vector<WatchEvent> CUnitWatch::Round(std::span<const DeviceInfo> found, bool countMissed) {
    std::vector<WatchEvent> events;
    std::vector<bool> answered(m_units.size(), false);
    for (const DeviceInfo& unit : found) {
        const std::uint64_t mac = unit.mac & kMacBits;
        const auto it = m_index.find(mac);
        if (it == m_index.end()) {
            if (m_units.size() >= m_nMaxUnits) {
                m_bLimitReached = true;
                continue;
            }
            m_index.emplace(mac, m_units.size());
            m_units.push_back(Known{unit, 0});
            // Grows with m_units, so the loop below finds a flag for the new unit and counts no
            // miss for it.
            answered.push_back(true);
            events.push_back(WatchEvent{WatchEventKind::kAppeared, unit, {}});
            continue;
        }
        Known& known = m_units[it->second];
        answered[it->second] = true;
        known.missed = 0;
        if (!SameValues(known.info, unit)) {
            events.push_back(WatchEvent{WatchEventKind::kChanged, unit, known.info});
            known.info = unit;
        }
    }
    bool anyGone = false;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        // With m_nGoneAfter 3, a silent unit's count goes 1, 2, 3 over the counted rounds and it
        // is reported in the third.
        if (countMissed && !answered[i] && ++m_units[i].missed >= m_nGoneAfter) {
            events.push_back(WatchEvent{WatchEventKind::kGone, m_units[i].info, {}});
            anyGone = true;
        }
    }
    if (anyGone) {
        std::erase_if(m_units, [this](const Known& k) { return k.missed >= m_nGoneAfter; });
        // Erasing moves later units forward, so the stored positions no longer hold.
        m_index.clear();
        for (std::size_t i = 0; i < m_units.size(); ++i) {
            m_index.emplace(m_units[i].info.mac & kMacBits, i);
        }
    }
    return events;
}

std::vector<DeviceInfo> CUnitWatch::Present() const {
    std::vector<DeviceInfo> present;
    present.reserve(m_units.size());
    for (const Known& k : m_units) {
        present.push_back(k.info);
    }
    return present;
}

}  // namespace findcli
