// A check against an inventory, for monitoring systems that run plugins
// (Nagios, Icinga, Checkmk, Zabbix): the units found are compared with an
// earlier --json output, and the result is told the way such a plugin tells
// it: one status line with performance data, details on the lines after, and
// the exit status 0 OK, 1 WARNING, 2 CRITICAL or 3 UNKNOWN.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/Types.h"

namespace findcli {

inline constexpr int kPluginOk = 0;
inline constexpr int kPluginWarning = 1;
inline constexpr int kPluginCritical = 2;
inline constexpr int kPluginUnknown = 3;

// A MAC address as --json writes it, 12 hex digits in either case.
std::optional<std::uint64_t> ParseMacText(const std::string& text);

// A threshold in the monitoring plugins' range syntax: "N" alerts above N,
// "N:" below N, "~:N" above N, "N:M" outside N to M, "@N:M" inside N to M
// (each end counted in); a "%" at the end makes the value a share of the
// expected units in percent.
struct PluginRange {
    double low = 0;
    bool lowUnbounded = false;  // "~"
    double high = 0;
    bool highUnbounded = false;  // "N:"
    bool inside = false;         // "@"
    bool percent = false;
    std::string text;  // as given, without the "%"
};

// The range `text` says; nothing, with the reason, for anything else.
std::optional<PluginRange> ParsePluginRange(const std::string& text, std::string& why);

// Whether `value` is one the range alerts on.
bool RangeAlerts(const PluginRange& range, double value);

// How a check weighs what it found.
struct ExpectSettings {
    // On the missing units. With neither, any missing unit is CRITICAL.
    std::optional<PluginRange> warning;
    std::optional<PluginRange> critical;
    bool ignoreNew = false;      // units not in the inventory do not make it WARNING
    bool onlyExpected = false;   // some units were named: others are not looked at
    std::int64_t elapsedMs = 0;  // the check's time, for the performance data
};

// One unit of the inventory. Only the MAC address must be there; a model,
// address or firmware left out is not compared.
struct ExpectedUnit {
    std::uint64_t mac = 0;
    std::optional<DeviceKind> kind;
    std::optional<std::uint32_t> address;
    std::optional<std::uint16_t> version;
};

// The whole text of the inventory file at `path`; nothing, with the reason,
// when it is a folder or cannot be read to its end.
std::optional<std::string> ReadInventoryText(const std::string& path, std::string& why);

// The units of an inventory: a JSON array of objects as --json prints them.
// Nothing, with the reason, for anything else: no text, JSON in error (where,
// by line and column), a key --json never writes (a typo would turn a
// comparison off unseen), a value that is not one, a MAC listed twice.
std::optional<std::vector<ExpectedUnit>> ReadInventory(std::string_view text, std::string& why);
std::optional<std::vector<ExpectedUnit>> ReadInventory(std::istream& in, std::string& why);

struct ExpectReport {
    int status = kPluginUnknown;
    std::string text;  // the status line, then the details, each line ending in '\n'
};

// OK when every unit answered as recorded; WARNING for units not in the
// inventory, or changed in model, address or firmware; CRITICAL when an
// expected unit did not answer. `found` holds each unit once (UnitRecords).
ExpectReport CompareWithInventory(std::span<const ExpectedUnit> expected,
                                  std::span<const DeviceInfo> found,
                                  const ExpectSettings& settings = {});

// The one line of a check that could not be made.
std::string UnknownStatusLine(const std::string& why);

}  // namespace findcli
