/*
 * Reads an inventory of units from JSON and compares it with the units a search found, giving an
 * exit status and the text a monitoring plugin prints. ReadInventoryText fetches the file's bytes
 * and ReadInventory turns them into ExpectedUnit records, refusing the whole text at the first
 * fault. CompareWithInventory then matches records and answers by MAC address and sorts them into
 * missing, new and changed units. Ranges parsed beforehand by ParsePluginRange decide, through
 * RangeAlerts, how the number of missing units weighs. Nothing is kept between calls, and the
 * parsing functions hand their reason back in `why`, which UnknownStatusLine can turn into a
 * status line.
 */
#include "cli/FindExpect.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "cli/FindOutput.h"
#include "discovery/Datagram.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"

namespace findcli {

namespace {

constexpr const char* kService = "TARVO";
// Missing units named on the status line; the details name every one.
constexpr std::size_t kMissingNamedOnStatusLine = 10;
// The keys of --json's objects; "url" follows from the others and is not compared.
constexpr std::string_view kKeys[] = {"model", "mac", "ip", "url", "firmware"};

// Compares against the names ModelName itself gives, so the spelling lives in one place. Any other
// text yields nothing, which Field turns into a refusal of the inventory.
std::optional<DeviceKind> ParseModel(const std::string& text) {
    for (const DeviceKind kind : {kKindG20A, kKind57L}) {
        if (text == discovery::ModelName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// "%X.%02X": one or two hex digits, a dot, two hex digits.
std::optional<std::uint16_t> ParseFirmware(const std::string& text) {
    // The dot may stand only at index 1 or 2 and exactly two characters must follow it, so "1.0A"
    // passes while "1.A" and "123.45" do not.
    const std::size_t dot = text.find('.');
    const auto hex = [](const std::string& part) {
        return !part.empty() &&
               part.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    };
    if (dot == std::string::npos || dot == 0 || dot > 2 || text.size() != dot + 3 ||
        !hex(text.substr(0, dot)) || !hex(text.substr(dot + 1))) {
        return std::nullopt;
    }
    // The part before the dot becomes the high byte and the part after it the low one: "1.0A"
    // gives 0x010A. Both were checked to be one or two hex digits, so stoul cannot throw and the
    // result fits 16 bits.
    return static_cast<std::uint16_t>((std::stoul(text.substr(0, dot), nullptr, 16) << 8) |
                                      std::stoul(text.substr(dot + 1), nullptr, 16));
}

// A string value of `unit` under `key`: absent, or read by `parse`; false
// with the reason when it is there but no such value.
template <typename T, typename Parse>
bool Field(const nlohmann::json& unit, const char* key, std::size_t index, Parse parse,
           std::optional<T>& value, std::string& why) {
    // `value` must come in empty: a key holding a number or null never reaches `parse`, and it is
    // the still empty `value` that gets it refused below.
    const auto it = unit.find(key);
    if (it == unit.end()) {
        return true;
    }
    if (it->is_string()) {
        value = parse(it->get<std::string>());
    }
    if (!value) {
        // Units are counted from 1 in messages, while `index` counts from 0.
        why = "unit " + std::to_string(index + 1) + " has no valid \"" + key + "\": " + it->dump();
        return false;
    }
    return true;
}

std::string Describe(const DeviceInfo& unit) {
    const discovery::ResultRow row = discovery::MakeResultRow(unit);
    return row.mac + ' ' + row.model + ' ' + discovery::DottedQuad(row.address) + ' ' +
           row.firmware;
}

// A missing unit has no answer to describe, so this tells only what the inventory recorded; a
// record with nothing but a MAC address gives just that.
std::string DescribeExpected(const ExpectedUnit& unit) {
    std::string text = discovery::FormatMac(unit.mac);
    if (unit.kind) {
        text += ' ' + discovery::ModelName(*unit.kind);
    }
    if (unit.address) {
        text += ' ' + discovery::DottedQuad(*unit.address);
    }
    if (unit.version) {
        text += ' ' + discovery::FormatVersion(*unit.version);
    }
    return text;
}

// What differs between the record and the answer, as "ip A -> B, ...";
// empty when nothing that was recorded differs.
std::string Differences(const ExpectedUnit& expected, const DeviceInfo& found) {
    // Starts from a copy of the answer and puts the recorded values over it. A field the inventory
    // left out is then equal on both sides, so DescribeChange has no difference to tell there.
    DeviceInfo recorded = found;
    recorded.kind = expected.kind.value_or(found.kind);
    recorded.address = expected.address.value_or(found.address);
    recorded.version = expected.version.value_or(found.version);
    return DescribeChange(recorded, found);
}

// A non-negative decimal number, all of `text`.
std::optional<double> ParseNumber(const std::string& text) {
    // Checked before stod, which would also take signs, exponents, "inf" and leading spaces, and
    // would stop quietly at trailing text. So "5" and "2.5" pass, while "-1", "1e3", "5." and
    // "1.2.3" do not.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.front() == '.' || text.back() == '.' || text.find('.') != text.rfind('.')) {
        return std::nullopt;
    }
    return std::stod(text);
}

// Milliseconds as seconds with three decimals.
std::string SecondsText(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

}  // namespace

std::optional<std::uint64_t> ParseMacText(const std::string& text) {
    // With exactly 12 hex digits the value stays below 2^48, so stoull can neither throw nor
    // overflow. The digit check also keeps out the sign, spaces and "0x" that stoull would accept.
    if (text.size() != 12 ||
        text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(text, nullptr, 16);
}

std::optional<PluginRange> ParsePluginRange(const std::string& text, std::string& why) {
    // The general reason is set first so that each early return carries it; it is replaced for a
    // reversed range and cleared on success.
    why = "not a range (N, N:, ~:N, N:M or @N:M, each with an optional %): " + text;
    PluginRange range;
    std::string rest = text;
    // The marks at both ends are taken off before the colon is looked for. "@10:20%" sets `inside`
    // and `percent` and leaves "10:20" to split into 10 and 20.
    if (rest.starts_with("@")) {
        range.inside = true;
        rest.erase(0, 1);
    }
    if (rest.ends_with("%")) {
        range.percent = true;
        rest.pop_back();
    }
    // Cut from `text` rather than `rest`, so that the "@" stays: the performance data repeats this
    // string as the threshold.
    range.text = text.substr(0, text.size() - (range.percent ? 1 : 0));
    const std::size_t colon = rest.find(':');
    // A range without a colon gives only the upper end and starts at 0, so "10" means 0 to 10.
    // With a colon the lower end must be written out: ":10" leaves `low` empty, which ParseNumber
    // refuses.
    const std::string low = colon == std::string::npos ? "0" : rest.substr(0, colon);
    const std::string high = colon == std::string::npos ? rest : rest.substr(colon + 1);
    if (low == "~") {
        range.lowUnbounded = true;
    } else if (const auto value = ParseNumber(low)) {
        range.low = *value;
    } else {
        return std::nullopt;
    }
    // An empty upper end means no limit only after a colon, as in "10:". Without this test an
    // empty text, or a lone "%", would pass as a range that starts at 0 and has no end.
    if (high.empty() && colon != std::string::npos) {
        range.highUnbounded = true;
    } else if (const auto value = ParseNumber(high)) {
        range.high = *value;
    } else {
        return std::nullopt;
    }
    // Ends are compared only when both are numbers, since an unbounded end leaves its field at 0:
    // "10:" would otherwise look like 10 to 0. Equal ends are allowed.
    if (!range.lowUnbounded && !range.highUnbounded && range.low > range.high) {
        why = "the range " + text + " starts above its end";
        return std::nullopt;
    }
    why.clear();
    return range;
}

bool RangeAlerts(const PluginRange& range, double value) {
    // Both ends belong to the range. "10" therefore stays quiet at 10 and alerts at 11, whereas
    // "@10:20" alerts at 10 and at 20.
    const bool within =
        (range.lowUnbounded || value >= range.low) && (range.highUnbounded || value <= range.high);
    return range.inside ? within : !within;
}

std::optional<std::string> ReadInventoryText(const std::string& path, std::string& why) {
    // Asked first because some systems let a folder be opened for reading and fail only at the
    // first read. A failure of this query itself counts as "not a folder", and the open below then
    // tells the reason.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        why = "it is a folder";
        return std::nullopt;
    }
    // Plain reads, whose failures come back as a status: a stream of the
    // library would throw on a read that fails midway.
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        // The C standard does not require fopen to set errno, hence the clearing before the call
        // and the fallback text.
        why = errno != 0 ? std::strerror(errno) : "it cannot be opened";
        return std::nullopt;
    }
    std::string text;
    char buffer[64 * 1024];
    for (;;) {
        // Cleared before each read so that a reason left by an earlier call is not reported for
        // this one.
        errno = 0;
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        // A short count means the end of the file or an error, and ferror tells which. A file of
        // exactly 64 KiB takes a second read, which returns 0 bytes and ends the loop.
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) {
                why = errno != 0 ? std::strerror(errno) : "it cannot be read";
                return std::nullopt;
            }
            return text;
        }
    }
}

std::optional<std::vector<ExpectedUnit>> ReadInventory(std::istream& in, std::string& why) {
    // Takes the stream from its current position to its end, then leaves the checks to the
    // overload for text.
    const std::string text(std::istreambuf_iterator<char>(in), {});
    return ReadInventory(text, why);
}

std::optional<std::vector<ExpectedUnit>> ReadInventory(std::string_view text, std::string& why) {
    // Caught before the parser, which would report a syntax error where the plain reason is that
    // nothing is there.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        why = "it is empty";
        return std::nullopt;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // The library's text reads "[json.exception...] parse error at line L,
        // column C: ..."; the place and what was wrong are what a user needs.
        const std::string what = e.what();
        const std::size_t at = what.find("line ");
        why = "it is not JSON: " + (at != std::string::npos ? what.substr(at) : what);
        return std::nullopt;
    }
    // An empty array passes and gives an empty inventory, for which CompareWithInventory has to
    // avoid dividing by zero.
    if (!document.is_array()) {
        why = "it is not a list of units (tarvo-find --json)";
        return std::nullopt;
    }
    std::vector<ExpectedUnit> units;
    std::unordered_map<std::uint64_t, std::size_t> seen;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const nlohmann::json& unit = document[i];
        if (!unit.is_object()) {
            why = "unit " + std::to_string(i + 1) + " is not an object";
            return std::nullopt;
        }
        ExpectedUnit expected;
        std::optional<std::uint64_t> mac;
        // Keys are checked before "mac" is looked for, so a misspelt "Mac" is reported as an
        // unknown key and not as a missing address.
        for (const auto& [key, value] : unit.items()) {
            if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
                why = "unit " + std::to_string(i + 1) + " has the unknown key " +
                      nlohmann::json(key).dump() + " (the keys are model, mac, ip, url, firmware)";
                return std::nullopt;
            }
        }
        if (!unit.contains("mac")) {
            why = "unit " + std::to_string(i + 1) + " has no \"mac\"";
            return std::nullopt;
        }
        // Stops at the first bad field, whose reason is then in `why`. Field also returns true for
        // an absent key, so only the "mac" test above makes `*mac` valid below.
        if (!Field(unit, "mac", i, ParseMacText, mac, why) ||
            !Field(unit, "model", i, ParseModel, expected.kind, why) ||
            !Field(unit, "ip", i, discovery::ParseDottedQuad, expected.address, why) ||
            !Field(unit, "firmware", i, ParseFirmware, expected.version, why)) {
            return std::nullopt;
        }
        expected.mac = *mac;
        // emplace does not insert when the address is already there, which is how a second listing
        // shows. The comparison relies on this: a repeated unit would be matched once and then
        // counted as missing.
        if (!seen.emplace(expected.mac, i).second) {
            why = "it lists " + discovery::FormatMac(expected.mac) + " twice";
            return std::nullopt;
        }
        units.push_back(expected);
    }
    return units;
}

ExpectReport CompareWithInventory(std::span<const ExpectedUnit> expected,
                                  std::span<const DeviceInfo> found,
                                  const ExpectSettings& settings) {
    // Points into `found`, so nothing is copied. Each matched unit is erased below, which leaves
    // in the map just the units the inventory does not list.
    std::unordered_map<std::uint64_t, const DeviceInfo*> byMac;
    for (const DeviceInfo& unit : found) {
        byMac.emplace(unit.mac, &unit);
    }
    std::vector<std::string> missing;
    std::vector<std::string> missingMacs;
    std::vector<std::string> changed;
    std::size_t answered = 0;
    for (const ExpectedUnit& unit : expected) {
        const auto it = byMac.find(unit.mac);
        if (it == byMac.end()) {
            missing.push_back(DescribeExpected(unit));
            missingMacs.push_back(discovery::FormatMac(unit.mac));
            continue;
        }
        ++answered;
        // A changed unit still counts as answered; it can raise the status to WARNING but not to
        // CRITICAL.
        const std::string differences = Differences(unit, *it->second);
        if (!differences.empty()) {
            changed.push_back(discovery::FormatMac(unit.mac) + ' ' + differences);
        }
        byMac.erase(it);
    }
    std::vector<std::string> added;
    // Goes through `found` instead of the map, whose order is unspecified, so that new units are
    // listed in the order they were given.
    for (const DeviceInfo& unit : found) {
        if (byMac.contains(unit.mac) && !settings.onlyExpected) {
            added.push_back(Describe(unit));
        }
    }

    // The number a range is held against: a count, or a share for a range with "%". With 2 of 8
    // units missing the share is 25, so "20%" alerts and "30%" does not. An empty inventory has a
    // share of 0.
    const auto missingValue = [&](const PluginRange& range) {
        return range.percent ? (expected.empty() ? 0.0
                                                 : 100.0 * static_cast<double>(missing.size()) /
                                                       static_cast<double>(expected.size()))
                             : static_cast<double>(missing.size());
    };
    // Giving either range switches off the rule that any missing unit is CRITICAL. With only a
    // critical range of "2", one missing unit leaves the status OK unless something else is new or
    // changed.
    const bool thresholds = settings.warning || settings.critical;
    const bool critical =
        thresholds
            ? settings.critical && RangeAlerts(*settings.critical, missingValue(*settings.critical))
            : !missing.empty();
    const bool warning =
        settings.warning && RangeAlerts(*settings.warning, missingValue(*settings.warning));
    ExpectReport report;
    // The worst finding wins. `ignoreNew` affects only the status: new units are still counted and
    // listed in the text.
    report.status = critical ? kPluginCritical
                    : warning || (!added.empty() && !settings.ignoreNew) || !changed.empty()
                        ? kPluginWarning
                        : kPluginOk;
    // Indexed by the status, so the order must follow the values of the kPlugin constants.
    static constexpr const char* kStatusNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    std::string line = std::string(kService) + ' ' + kStatusNames[report.status] + " - " +
                       std::to_string(answered) + " of " + std::to_string(expected.size()) +
                       " expected units answered";
    if (!missing.empty()) {
        line += "; missing";
        for (std::size_t i = 0; i < missingMacs.size() && i < kMissingNamedOnStatusLine; ++i) {
            line += ' ' + missingMacs[i];
        }
        // With 13 missing units the line names ten and ends in "and 3 more".
        if (missingMacs.size() > kMissingNamedOnStatusLine) {
            line +=
                " and " + std::to_string(missingMacs.size() - kMissingNamedOnStatusLine) + " more";
        }
    }
    if (!added.empty()) {
        line += "; " + std::to_string(added.size()) + " new";
    }
    if (!changed.empty()) {
        line += "; " + std::to_string(changed.size()) + " changed";
    }
    // Thresholds in counts only: a share has no place in performance data.
    const auto threshold = [](const std::optional<PluginRange>& range) {
        return range && !range->percent ? range->text : std::string();
    };
    // The fields after the value are warning, critical and minimum. Without ranges this is
    // ";;0;0", as anything above 0 is critical; with a warning of "5" and a critical of "20%" it
    // is ";5;;0".
    const std::string missingThresholds =
        ";" + (thresholds ? threshold(settings.warning) : std::string()) + ";" +
        (thresholds ? threshold(settings.critical) : std::string("0")) + ";0";
    // Everything after the bar is performance data, written as label=value;warn;crit;min;max with
    // trailing fields left off. The line break at its end separates it from the details.
    line += " | expected=" + std::to_string(expected.size()) + ";;;0" +
            " found=" + std::to_string(found.size()) + ";;;0" +
            " missing=" + std::to_string(missing.size()) + missingThresholds +
            " new=" + std::to_string(added.size()) + ";;;0" +
            " changed=" + std::to_string(changed.size()) + ";;;0" +
            " time=" + SecondsText(settings.elapsedMs) + "s;;;0\n";
    report.text = line;
    // Holds pointers to the three lists, so they are not copied. Their order here is the order of
    // the detail lines.
    for (const auto& [label, lines] : {std::pair{"missing: ", &missing}, std::pair{"new: ", &added},
                                       std::pair{"changed: ", &changed}}) {
        for (const std::string& detail : *lines) {
            report.text += label + detail + '\n';
        }
    }
    return report;
}

std::string UnknownStatusLine(const std::string& why) {
    return std::string(kService) + " UNKNOWN - " + why + '\n';
}

}  // namespace findcli
