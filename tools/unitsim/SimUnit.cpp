/*
 * Turns the text form of simulated units into SimUnit values and back, builds the datagram a unit
 * answers with, and decides which requests reach it. Parsing goes from a whole units text down to
 * lines, fields and digits; the two outer parsers also fill an error text. One fault table serves
 * parsing, printing and the list of names, so these agree. CReachTable turns the interface entries
 * into a UnitReach for an address, which UnitHears tests against a request's destination, while
 * UnitAnswers looks only at the kind asked for.
 */
#include "tools/unitsim/SimUnit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

struct FaultEntry {
    SimFault fault;
    const char* name;
};

// Needs one entry for each SimFault value: a value left out would print as "none" through
// FaultName and be unknown to ParseFault. An array count larger than the list would leave entries
// with null names.
constexpr std::array<FaultEntry, 9> kFaults = {{
    {SimFault::kNone, "none"},
    {SimFault::kBadMagic, "bad-magic"},
    {SimFault::kLowerMagic, "lower-magic"},
    {SimFault::kRev0101, "rev0101"},
    {SimFault::kKind127, "kind127"},
    {SimFault::kKind132, "kind132"},
    {SimFault::kShort15, "short15"},
    {SimFault::kLong17, "long17"},
    {SimFault::kSilent, "silent"},
}};

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// 1..maxDigits hex digits, nothing else.
std::optional<unsigned> ParseHex(std::string_view s, std::size_t maxDigits) {
    // The digit limit also bounds the result: 4 digits give at most 0xFFFF and 2 at most 0xFF, so
    // the callers can narrow it without loss.
    if (s.empty() || s.size() > maxDigits) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

// The fields are views into the caller's text and must not outlive it. Empty fields are kept:
// "a,,b" gives three, a trailing comma adds an empty last one, and empty text still gives one.
std::vector<std::string_view> SplitFields(std::string_view s) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = s.find(',');
        fields.push_back(Trim(s.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        s.remove_prefix(comma + 1);
    }
}

}  // namespace

const char* FaultName(SimFault fault) {
    for (const FaultEntry& e : kFaults) {
        if (e.fault == fault) {
            return e.name;
        }
    }
    return "none";
}

std::optional<SimFault> ParseFault(std::string_view name) {
    for (const FaultEntry& e : kFaults) {
        if (name == e.name) {
            return e.fault;
        }
    }
    return std::nullopt;
}

const std::vector<std::string>& FaultNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const FaultEntry& e : kFaults) {
            v.emplace_back(e.name);
        }
        return v;
    }();
    return names;
}

std::optional<std::uint8_t> ParseKindCode(std::string_view text) {
    unsigned code = 0;
    // from_chars takes no sign and skips no blanks, and comparing `end` with the end of the text
    // refuses leftovers such as "130x". The range check then makes the narrowing to 8 bits
    // lossless.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (ec != std::errc{} || end != text.data() + text.size() || code < discovery::kCodeG20A ||
        code > discovery::kCode57LSub) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(code);
}

std::optional<std::uint64_t> ParseMac(std::string_view text) {
    std::string digits;
    if (text.size() == 17) {
        const char sep = text[2];
        if (sep != ':' && sep != '-') {
            return std::nullopt;
        }
        // In "00:12:AB:34:CD:56" the separators stand at indexes 2, 5, 8, 11 and 14, where i % 3
        // is 2. They must all equal the first, so mixing ':' and '-' fails; the other characters
        // are checked as hex digits further down.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i % 3 == 2) {
                if (text[i] != sep) {
                    return std::nullopt;
                }
            } else {
                digits += text[i];
            }
        }
    } else if (text.size() == 12) {
        digits = text;
    } else {
        return std::nullopt;
    }
    std::uint64_t mac = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        mac = (mac << 4) | static_cast<std::uint64_t>(d);
    }
    return mac;
}

std::optional<std::uint16_t> ParseVersion(std::string_view text) {
    // A bare "0x" is too short for this branch and fails below for want of a dot.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto v = ParseHex(text.substr(2), 4);
        if (!v) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(*v);
    }
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view minorText = text.substr(dot + 1);
    // Two minor digits always: "1.5" could mean 1.05 or 1.50.
    if (minorText.size() != 2) {
        return std::nullopt;
    }
    const auto major = ParseHex(text.substr(0, dot), 2);
    const auto minor = ParseHex(minorText, 2);
    if (!major || !minor) {
        return std::nullopt;
    }
    // Each part is at most 0xFF, so the two cannot overlap: "12.05" gives 0x1200 | 0x05 = 0x1205.
    return static_cast<std::uint16_t>(*major << 8 | *minor);
}

// Checks the fields from left to right and stops at the first bad one, so `error` names that one
// alone.
std::optional<SimUnit> ParseUnitSpec(std::string_view text, std::string& error) {
    const std::vector<std::string_view> f = SplitFields(text);
    if (f.size() < 4 || f.size() > 5) {
        error = "\"" + std::string(Trim(text)) +
                "\" is not KIND,MAC,VERSION,ADDR[,FAULT] (4 or 5 fields separated by commas)";
        return std::nullopt;
    }
    SimUnit unit;
    if (const auto kind = ParseKindCode(f[0])) {
        unit.kindCode = *kind;
    } else {
        error = "kind \"" + std::string(f[0]) + "\" is not a kind code 128, 129, 130 or 131";
        return std::nullopt;
    }
    if (const auto mac = ParseMac(f[1])) {
        unit.mac = *mac;
    } else {
        error = "MAC \"" + std::string(f[1]) +
                "\" is not 12 hex digits (pairs may be separated by ':' or '-')";
        return std::nullopt;
    }
    if (const auto version = ParseVersion(f[2])) {
        unit.version = *version;
    } else {
        error = "version \"" + std::string(f[2]) + "\" is not 0xHHHH or M.mm (e.g. 1.37)";
        return std::nullopt;
    }
    if (const auto address = discovery::ParseDottedQuad(std::string(f[3]))) {
        unit.address = *address;
    } else {
        error = "address \"" + std::string(f[3]) + "\" is not an IPv4 address a.b.c.d";
        return std::nullopt;
    }
    // Without a fifth field the fault stays kNone. A trailing comma makes an empty fifth field,
    // which matches no fault name, so the spec is refused.
    if (f.size() == 5) {
        if (const auto fault = ParseFault(f[4])) {
            unit.fault = *fault;
        } else {
            error = "fault \"" + std::string(f[4]) + "\" is unknown";
            return std::nullopt;
        }
    }
    return unit;
}

bool ParseUnitsText(std::string_view text, const std::string& source, std::vector<SimUnit>& units,
                    std::string& error) {
    std::size_t lineNo = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error is the
        // line's place in the text.
        ++lineNo;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        std::string why;
        const auto unit = ParseUnitSpec(line, why);
        if (!unit) {
            error = source + ":" + std::to_string(lineNo) + ": " + why;
            return false;
        }
        // Appended at once, so units from the lines before a bad one remain in `units` when false
        // is returned.
        units.push_back(*unit);
    }
    return true;
}

std::string MacText(std::uint64_t mac) {
    char text[13];
    // The mask holds the number to 12 digits, which with the terminator just fill the 13 bytes.
    std::snprintf(text, sizeof text, "%012llX",
                  static_cast<unsigned long long>(mac & 0xFFFFFFFFFFFFull));
    return text;
}

std::string VersionText(std::uint16_t version) {
    char text[7];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(version));
    return text;
}

std::string FormatUnit(const SimUnit& unit) {
    std::string line = std::to_string(unit.kindCode) + "," + MacText(unit.mac) + "," +
                       VersionText(unit.version) + "," + discovery::DottedQuad(unit.address);
    if (unit.fault != SimFault::kNone) {
        line += ",";
        line += FaultName(unit.fault);
    }
    return line;
}

std::string UnitsJson(const std::vector<SimUnit>& units) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SimUnit& u : units) {
        // Unlike in FormatUnit, the fault is written even when it is "none", so each object has
        // the same keys; ordered_json keeps them in this order.
        list.push_back({{"kind", u.kindCode},
                        {"mac", MacText(u.mac)},
                        {"version", VersionText(u.version)},
                        {"address", discovery::DottedQuad(u.address)},
                        {"fault", FaultName(u.fault)}});
    }
    return list.dump(2);
}

// Builds a valid reply first and then puts in a single defect, so a searcher has just that one
// reason to turn it down. Bytes 0 to 4 are the magic, 5 and 6 the revision, 7 the kind.
std::vector<std::uint8_t> UnitReplyBytes(const SimUnit& unit) {
    if (unit.fault == SimFault::kSilent) {
        return {};
    }
    const discovery::Datagram d = discovery::BuildReply(unit.kindCode, unit.version, unit.mac);
    std::vector<std::uint8_t> bytes(d.begin(), d.end());
    switch (unit.fault) {
        case SimFault::kBadMagic:
            bytes[0] = 'X';
            break;
        case SimFault::kLowerMagic:
            for (std::size_t i = 0; i < 5; ++i) {
                // Works on upper-case ASCII letters: 'R' is 82, and 82 - 65 + 97 is 114, which is
                // 'r'.
                bytes[i] = static_cast<std::uint8_t>(bytes[i] - 'A' + 'a');
            }
            break;
        case SimFault::kRev0101:
            bytes[5] = 0x01;
            bytes[6] = 0x01;
            break;
        case SimFault::kKind127:
            bytes[7] = 127;
            break;
        case SimFault::kKind132:
            bytes[7] = 132;
            break;
        case SimFault::kShort15:
            bytes.pop_back();
            break;
        case SimFault::kLong17:
            bytes.push_back(0x00);
            break;
        case SimFault::kNone:
        case SimFault::kSilent:
            break;
    }
    return bytes;
}

bool UnitAnswers(const SimUnit& unit, std::uint8_t requestCode) {
    if (unit.fault == SimFault::kSilent) {
        return false;
    }
    // Kind codes count from 128 and request codes from 1: kind 130 gives 130 - 128 + 1 = 3, so
    // that unit answers codes 0 and 3.
    return requestCode == 0 || requestCode == unit.kindCode - discovery::kCodeG20A + 1;
}

CReachTable::CReachTable(const AddrEntry* entries, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const AddrEntry& e = entries[i];
        // try_emplace keeps the first interface listed for an address; a later entry with the same
        // address does not replace it.
        m_indexOf.try_emplace(e.address, e.index);
        if (e.mask == 0xFFFFFFFFu) {
            continue;
        }
        const AddrEntry network{e.address & e.mask, e.mask, e.index};
        const bool known =
            std::any_of(m_networks.begin(), m_networks.end(), [&](const AddrEntry& n) {
                return n.address == network.address && n.mask == network.mask &&
                       n.index == network.index;
            });
        if (!known) {
            m_networks.push_back(network);
        }
    }
}

UnitReach CReachTable::ReachOf(std::uint32_t address) const {
    const auto own = m_indexOf.find(address);
    if (own == m_indexOf.end()) {
        return UnitReach{address, address, 0};
    }
    std::uint32_t widest = 0xFFFFFFFFu;
    for (const AddrEntry& n : m_networks) {
        if (n.index == own->second && (address & n.mask) == n.address && n.mask < widest) {
            widest = n.mask;
        }
    }
    return UnitReach{address, discovery::DirectedBroadcast(AddrEntry{address, widest, own->second}),
                     own->second};
}

bool UnitHears(const UnitReach& reach, std::uint32_t toAddr, std::uint32_t ifIndex) {
    if (toAddr == reach.address) {
        return true;
    }
    // Without the test for 0, a unit whose link is unknown would match a request whose interface
    // index is also 0.
    if (reach.ifIndex == 0 || ifIndex != reach.ifIndex) {
        return false;
    }
    return toAddr == kLimitedBroadcast || toAddr == reach.broadcast;
}
