#include "cli/FindExpect.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "discovery/Datagram.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"

namespace findcli {

namespace {

constexpr const char* kService = "TARVO";
// Missing units named on the status line; the details name every one.
constexpr std::size_t kMissingNamedOnStatusLine = 10;

std::optional<std::uint64_t> ParseMac(const std::string& text) {
    if (text.size() != 12 ||
        text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(text, nullptr, 16);
}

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
    const std::size_t dot = text.find('.');
    const auto hex = [](const std::string& part) {
        return !part.empty() &&
               part.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
    };
    if (dot == std::string::npos || dot == 0 || dot > 2 || text.size() != dot + 3 ||
        !hex(text.substr(0, dot)) || !hex(text.substr(dot + 1))) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>((std::stoul(text.substr(0, dot), nullptr, 16) << 8) |
                                      std::stoul(text.substr(dot + 1), nullptr, 16));
}

// A string value of `unit` under `key`: absent, or read by `parse`; false
// with the reason when it is there but no such value.
template <typename T, typename Parse>
bool Field(const nlohmann::json& unit, const char* key, std::size_t index, Parse parse,
           std::optional<T>& value, std::string& why) {
    const auto it = unit.find(key);
    if (it == unit.end()) {
        return true;
    }
    if (it->is_string()) {
        value = parse(it->get<std::string>());
    }
    if (!value) {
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
    std::string text;
    const auto add = [&text](const char* what, const std::string& was, const std::string& is) {
        text += (text.empty() ? "" : ", ") + std::string(what) + ' ' + was + " -> " + is;
    };
    if (expected.kind && *expected.kind != found.kind) {
        add("model", discovery::ModelName(*expected.kind), discovery::ModelName(found.kind));
    }
    if (expected.address && *expected.address != found.address) {
        add("ip", discovery::DottedQuad(*expected.address), discovery::DottedQuad(found.address));
    }
    if (expected.version && *expected.version != found.version) {
        add("firmware", discovery::FormatVersion(*expected.version),
            discovery::FormatVersion(found.version));
    }
    return text;
}

}  // namespace

std::optional<std::vector<ExpectedUnit>> ReadInventory(std::istream& in, std::string& why) {
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded()) {
        why = "it is not JSON";
        return std::nullopt;
    }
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
        if (!unit.contains("mac")) {
            why = "unit " + std::to_string(i + 1) + " has no \"mac\"";
            return std::nullopt;
        }
        if (!Field(unit, "mac", i, ParseMac, mac, why) ||
            !Field(unit, "model", i, ParseModel, expected.kind, why) ||
            !Field(unit, "ip", i, discovery::ParseDottedQuad, expected.address, why) ||
            !Field(unit, "firmware", i, ParseFirmware, expected.version, why)) {
            return std::nullopt;
        }
        expected.mac = *mac;
        if (!seen.emplace(expected.mac, i).second) {
            why = "it lists " + discovery::FormatMac(expected.mac) + " twice";
            return std::nullopt;
        }
        units.push_back(expected);
    }
    return units;
}

ExpectReport CompareWithInventory(std::span<const ExpectedUnit> expected,
                                  std::span<const DeviceInfo> found) {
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
        const std::string differences = Differences(unit, *it->second);
        if (!differences.empty()) {
            changed.push_back(discovery::FormatMac(unit.mac) + ' ' + differences);
        }
        byMac.erase(it);
    }
    std::vector<std::string> added;
    for (const DeviceInfo& unit : found) {
        if (byMac.contains(unit.mac)) {
            added.push_back(Describe(unit));
        }
    }

    ExpectReport report;
    report.status = !missing.empty()                     ? kPluginCritical
                    : !added.empty() || !changed.empty() ? kPluginWarning
                                                         : kPluginOk;
    static constexpr const char* kStatusNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
    std::string line = std::string(kService) + ' ' + kStatusNames[report.status] + " - " +
                       std::to_string(answered) + " of " + std::to_string(expected.size()) +
                       " expected units answered";
    if (!missing.empty()) {
        line += "; missing";
        for (std::size_t i = 0; i < missingMacs.size() && i < kMissingNamedOnStatusLine; ++i) {
            line += ' ' + missingMacs[i];
        }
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
    line += " | expected=" + std::to_string(expected.size()) +
            " found=" + std::to_string(found.size()) +
            " missing=" + std::to_string(missing.size()) + " new=" + std::to_string(added.size()) +
            " changed=" + std::to_string(changed.size()) + '\n';
    report.text = line;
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
