#include "cli/FindMetrics.h"

#include <cstdio>
#include <string>

#include "discovery/Datagram.h"
#include "discovery/ResultRows.h"

namespace findcli {

namespace {

// A label value with the three characters the format gives a meaning escaped.
std::string LabelValue(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\\' || ch == '"') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else {
            out += ch;
        }
    }
    return out;
}

// Milliseconds as seconds with three decimals, exactly.
std::string Seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", ms < 0 ? "-" : "",
                  static_cast<long long>((ms < 0 ? -ms : ms) / 1000),
                  static_cast<long long>((ms < 0 ? -ms : ms) % 1000));
    return text;
}

void Family(std::ostream& out, const char* name, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << " gauge\n";
}

}  // namespace

void WriteMetrics(std::ostream& out, std::span<const DeviceInfo> present, std::int64_t searchMs,
                  std::int64_t endUnixMs) {
    Family(out, "tarvo_unit_up",
           "A TARVO unit that answered the search, by MAC address, model, IPv4 address and "
           "firmware version; a unit that is gone has no series.");
    for (const DeviceInfo& unit : present) {
        const discovery::ResultRow row = discovery::MakeResultRow(unit);
        out << "tarvo_unit_up{mac=\"" << LabelValue(row.mac) << "\",model=\""
            << LabelValue(row.model) << "\",ip=\"" << discovery::DottedQuad(row.address)
            << "\",firmware=\"" << LabelValue(row.firmware) << "\"} 1\n";
    }
    Family(out, "tarvo_units", "The number of TARVO units present.");
    out << "tarvo_units " << present.size() << '\n';
    Family(out, "tarvo_search_duration_seconds", "How long the last search took.");
    out << "tarvo_search_duration_seconds " << Seconds(searchMs) << '\n';
    Family(out, "tarvo_last_search_timestamp_seconds",
           "When the last search ended, in seconds since 1970 (UTC).");
    out << "tarvo_last_search_timestamp_seconds " << Seconds(endUnixMs) << '\n';
}

}  // namespace findcli
