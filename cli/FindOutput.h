// What the finder prints: rows in three forms, and a watch's events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

#include "discovery/ResultRows.h"
#include "discovery/Types.h"

namespace findcli {

enum class OutputFormat {
    kTable,  // aligned columns under the list's headings; nothing at all for no rows
    kJson,   // one array of {model, mac, ip, url, firmware} objects, all strings
    kCsv,    // a header line, then one line per row
};

// Writes the rows in `format`, each as it is made: a flood's 65,536 units
// are never held as text all at once. The table is gone through twice, once
// for its column widths.
void WriteRows(std::ostream& out, std::span<const DeviceInfo> units, OutputFormat format);
void WriteRows(std::ostream& out, std::span<const discovery::ResultRow> rows, OutputFormat format);

// One row as one line of JSON with the keys of the JSON form, for a stream of
// rows printed as they come (NDJSON).
std::string FormatJsonLine(const discovery::ResultRow& row);
// The stream's last line, which no row can be taken for: {"done": true, "units": N}.
std::string FormatStreamEnd(std::size_t units);

enum class WatchEventKind {
    kAppeared,
    kChanged,
    kGone,
};

struct WatchEvent {
    WatchEventKind kind = WatchEventKind::kAppeared;
    DeviceInfo unit;    // its values now; a gone unit's, when it was last seen
    DeviceInfo before;  // a changed unit's values before
};

// What differs from `before` to `now`, as "model A -> B, ip A -> B,
// firmware A -> B" (only what differs); empty when nothing does.
std::string DescribeChange(const DeviceInfo& before, const DeviceInfo& now);

// "+ MODEL MAC IP URL FIRMWARE" for a unit that appeared, "-" for one gone,
// "~" with the new values for one changed, followed by what changed, as
// " (ip A -> B)"; "-" stands for an empty URL, so that every line starts with
// six fields.
std::string FormatEventLine(const WatchEvent& event);
// One JSON object a line: event, time (RFC 3339, UTC), the unit's keys of the
// JSON form, and for a change "before" with the earlier ones.
std::string FormatEventJson(const WatchEvent& event, std::int64_t unixMs);

// Milliseconds since 1970 as RFC 3339 in UTC: "2025-01-31T08:05:09.250Z".
std::string Rfc3339Utc(std::int64_t unixMs);

}  // namespace findcli
