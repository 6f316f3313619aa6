// What a watch knows of the units between its rounds, and the events each
// round's answers make: a unit appears, changes its address, model or
// firmware, or is gone after it missed a number of rounds in a row, so that
// one lost datagram does not make it flap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "cli/FindOutput.h"
#include "discovery/DataManage.h"
#include "discovery/Types.h"

namespace findcli {

class CUnitWatch {
public:
    // A unit is gone once it missed `goneAfter` rounds in a row. At most
    // `maxUnits` are known at once, so that a flood of made-up units round
    // after round cannot grow the watch without bound; the units known first
    // keep their place.
    explicit CUnitWatch(int goneAfter, std::size_t maxUnits = CDataManage::kMaxUnits);

    // One round's units, each once (UnitRecords). Events come in the order of
    // `found`, the gone ones last. A round whose requests could not go out
    // passes `countMissed` false: the units that did not answer were not
    // asked, and none of them comes nearer to going.
    std::vector<WatchEvent> Round(std::span<const DeviceInfo> found, bool countMissed = true);

    // The units not gone, first seen first, with their latest values.
    std::vector<DeviceInfo> Present() const;

    // True once a new unit was not taken because `maxUnits` were known.
    bool UnitLimitReached() const { return m_bLimitReached; }

private:
    struct Known {
        DeviceInfo info;
        int missed = 0;
    };

    int m_nGoneAfter;
    std::size_t m_nMaxUnits;
    std::vector<Known> m_units;
    std::unordered_map<std::uint64_t, std::size_t> m_index;  // MAC to its place in m_units
    bool m_bLimitReached = false;
};

}  // namespace findcli
