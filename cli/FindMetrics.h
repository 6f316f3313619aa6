// The units as Prometheus metrics, in the text format that node_exporter's
// textfile collector reads: for every known unit a series of 1 or 0 labelled
// only by its MAC address, so that it keeps its series through an address or
// firmware change, and an info series of 1 carrying the values of each present
// one; then the search's own health, so that a watcher whose network is down
// never reads as every unit gone.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <vector>

#include "discovery/Types.h"

namespace findcli {

struct MetricsSnapshot {
    std::span<const DeviceInfo> present;
    // Every unit known, present or not: a gone unit stays at 0 until it answers.
    std::span<const std::uint64_t> known;
    bool searchOk = true;  // the requests went out on every network asked
    std::int64_t searchMs = 0;
    std::int64_t endUnixMs = 0;
    std::int64_t lastSuccessUnixMs = 0;  // 0: no search has sent its requests yet
    // Since the program started.
    std::int64_t requestsSent = 0;
    std::int64_t requestsFailed = 0;
    std::int64_t rounds = 0;
    std::int64_t appeared = 0;
    std::int64_t changed = 0;
    std::int64_t gone = 0;
};

void WriteMetrics(std::ostream& out, const MetricsSnapshot& snapshot);

// The MAC addresses of the units an earlier metrics file knew, in its order,
// so that a restarted watch keeps alerting for a unit that is still gone.
// Lines that are not such a series are passed over.
std::vector<std::uint64_t> KnownUnitsOf(std::istream& in);

}  // namespace findcli
