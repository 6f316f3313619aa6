// The units as Prometheus metrics, in the text format that node_exporter's
// textfile collector reads: one series per unit present, labelled by what
// identifies it, the number of units, and the last search's length and time.
// A unit that is gone has no series.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

#include "discovery/Types.h"

namespace findcli {

void WriteMetrics(std::ostream& out, std::span<const DeviceInfo> present, std::int64_t searchMs,
                  std::int64_t endUnixMs);

}  // namespace findcli
