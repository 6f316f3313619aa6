/*
 * Writes the state of a watch as metrics in the Prometheus text format and reads the known units
 * back from such a text. WriteMetrics prints a snapshot family by family and changes nothing in
 * it. KnownUnitsOf picks out the tarvo_unit_up lines and takes the MAC address from each, whatever
 * its value, so units that were gone are known again too. Both use kUpSeries, which keeps the
 * written and the read form alike.
 */
#include "cli/FindMetrics.h"

#include <cstdio>
#include <istream>
#include <string>
#include <unordered_set>

#include "discovery/Datagram.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"

namespace findcli {

namespace {

// Ends with the opening quote, so the MAC address follows at once. Another label placed before or
// after `mac` would make KnownUnitsOf skip the line.
constexpr const char* kUpSeries = "tarvo_unit_up{mac=\"";

// A label value with the three characters the format gives a meaning escaped.
std::string LabelValue(const std::string& text) {
    // A quote or backslash gets a backslash before it, and a line break becomes the two characters
    // \n, since a raw one would end the sample line.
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
    // The sign is written apart because the whole seconds can be 0: -250 gives "-0.250", where a
    // plain division would lose the minus. 1500 gives "1.500".
    std::snprintf(text, sizeof text, "%s%lld.%03lld", ms < 0 ? "-" : "",
                  static_cast<long long>((ms < 0 ? -ms : ms) / 1000),
                  static_cast<long long>((ms < 0 ? -ms : ms) % 1000));
    return text;
}

// Must come right before the samples of its family, with the same name they carry. The help text
// goes out unescaped, so it must hold no backslash or line break.
void Family(std::ostream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

void WriteMetrics(std::ostream& out, const MetricsSnapshot& s) {
    // Gathered once, so that each known unit is a single lookup.
    std::unordered_set<std::uint64_t> present;
    for (const DeviceInfo& unit : s.present) {
        present.insert(unit.mac);
    }
    Family(out, "tarvo_unit_up", "gauge",
           "Whether a known TARVO unit answers (1) or is gone (0), by MAC address.");
    // Goes through `known`, not `present`: a gone unit keeps its series at 0 instead of vanishing.
    // A present unit that is not in `known` gets no line here.
    for (const std::uint64_t mac : s.known) {
        out << kUpSeries << discovery::FormatMac(mac) << "\"} " << (present.contains(mac) ? 1 : 0)
            << '\n';
    }
    Family(out, "tarvo_unit_info", "gauge",
           "The model, IPv4 address and firmware version a present TARVO unit answered with; "
           "always 1.");
    // Covers present units only, so the line of a gone unit disappears. The facts are in the
    // labels, and a new address or firmware therefore makes a new series.
    for (const DeviceInfo& unit : s.present) {
        const discovery::ResultRow row = discovery::MakeResultRow(unit);
        out << "tarvo_unit_info{mac=\"" << LabelValue(row.mac) << "\",model=\""
            << LabelValue(row.model) << "\",ip=\"" << discovery::DottedQuad(row.address)
            << "\",firmware=\"" << LabelValue(row.firmware) << "\"} 1\n";
    }
    Family(out, "tarvo_units", "gauge", "The number of TARVO units present.");
    out << "tarvo_units " << s.present.size() << '\n';
    Family(out, "tarvo_search_success", "gauge",
           "Whether the last search sent its requests on every network it asked (1) or not (0); "
           "while it is 0, units that do not answer may not be gone.");
    out << "tarvo_search_success " << (s.searchOk ? 1 : 0) << '\n';
    // Left out, heading included, until there is a time to tell; a 0 would read as a success in
    // 1970.
    if (s.lastSuccessUnixMs > 0) {
        Family(out, "tarvo_last_success_timestamp_seconds", "gauge",
               "When the last search that sent its requests ended, in seconds since 1970 (UTC).");
        out << "tarvo_last_success_timestamp_seconds " << Seconds(s.lastSuccessUnixMs) << '\n';
    }
    Family(out, "tarvo_search_duration_seconds", "gauge", "How long the last search took.");
    out << "tarvo_search_duration_seconds " << Seconds(s.searchMs) << '\n';
    Family(out, "tarvo_last_search_timestamp_seconds", "gauge",
           "When the last search ended, in seconds since 1970 (UTC).");
    out << "tarvo_last_search_timestamp_seconds " << Seconds(s.endUnixMs) << '\n';
    Family(out, "tarvo_search_rounds_total", "counter", "The searches made since the start.");
    out << "tarvo_search_rounds_total " << s.rounds << '\n';
    Family(out, "tarvo_requests_sent_total", "counter",
           "The search requests sent since the start.");
    out << "tarvo_requests_sent_total " << s.requestsSent << '\n';
    Family(out, "tarvo_requests_failed_total", "counter",
           "The search requests that could not be sent since the start.");
    out << "tarvo_requests_failed_total " << s.requestsFailed << '\n';
    Family(out, "tarvo_unit_events_total", "counter",
           "The units that appeared, changed or went since the start, by event.");
    // One family with a series per event, each written even while its count is 0.
    out << "tarvo_unit_events_total{event=\"appeared\"} " << s.appeared << '\n'
        << "tarvo_unit_events_total{event=\"changed\"} " << s.changed << '\n'
        << "tarvo_unit_events_total{event=\"gone\"} " << s.gone << '\n';
}

std::vector<std::uint64_t> KnownUnitsOf(std::istream& in) {
    std::vector<std::uint64_t> known;
    std::unordered_set<std::uint64_t> seen;
    std::string line;
    const std::string prefix = kUpSeries;
    while (std::getline(in, line)) {
        // The length is checked first: 12 digits and the closing two characters must follow the
        // prefix, so the compare and the substr after it stay within the line. Headings and other
        // families fail on the prefix.
        if (!line.starts_with(prefix) || line.size() < prefix.size() + 14 ||
            line.compare(prefix.size() + 12, 2, "\"}") != 0) {
            continue;
        }
        const std::string mac = line.substr(prefix.size(), 12);
        // Lower-case digits are not taken here, unlike in ParseMacText. After this check stoull
        // cannot throw, as 12 hex digits fit in 48 bits.
        if (mac.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
            continue;
        }
        const std::uint64_t value = std::stoull(mac, nullptr, 16);
        // The set drops repeated addresses while the vector keeps the order of first appearance.
        if (seen.insert(value).second) {
            known.push_back(value);
        }
    }
    return known;
}

}  // namespace findcli
