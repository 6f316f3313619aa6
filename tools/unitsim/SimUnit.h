// One simulated unit, the text it is given in, and the datagram it answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/Datagram.h"
#include "discovery/Types.h"

// The ways a unit can misbehave. Every fault but kSilent still answers, with a
// datagram that a searcher must turn down.
enum class SimFault {
    kNone,
    kBadMagic,    // "XEPLY"
    kLowerMagic,  // "reply"
    kRev0101,     // revision bytes 01 01
    kKind127,
    kKind132,
    kShort15,  // the first 15 bytes of a valid reply
    kLong17,   // a valid reply and one byte more
    kSilent,   // never answers
};

struct SimUnit {
    std::uint8_t kindCode = discovery::kCodeG20A;  // 128..131
    std::uint64_t mac = 0;                         // bits 47..0, first byte on the wire highest
    std::uint16_t version = 0;                     // high byte major, low byte minor
    std::uint32_t address = 0;                     // IPv4, first octet most significant
    SimFault fault = SimFault::kNone;
};

const char* FaultName(SimFault fault);
std::optional<SimFault> ParseFault(std::string_view name);
// Every fault name, in declaration order, for help texts and checks.
const std::vector<std::string>& FaultNames();

// 128..131.
std::optional<std::uint8_t> ParseKindCode(std::string_view text);
// 12 hex digits, or 6 pairs joined by one kind of separator, ':' or '-'.
std::optional<std::uint64_t> ParseMac(std::string_view text);
// "0xHHHH" (1 to 4 hex digits), or "M.mm" whose digits are the version's own hex
// digits: "1.37" is 0x0137, "A.0B" is 0x0A0B.
std::optional<std::uint16_t> ParseVersion(std::string_view text);

// "KIND,MAC,VERSION,ADDR[,FAULT]", blanks around fields allowed. On failure
// `error` names the field that is wrong.
std::optional<SimUnit> ParseUnitSpec(std::string_view text, std::string& error);

// A units file: one spec a line; '#' starts a comment, blank lines are skipped.
// Appends to `units`; on failure `error` starts with "source:line: ".
bool ParseUnitsText(std::string_view text, const std::string& source, std::vector<SimUnit>& units,
                    std::string& error);

std::string MacText(std::uint64_t mac);          // "0012AB34CD56"
std::string VersionText(std::uint16_t version);  // "0x0137"
// The unit in its spec form, so a printed list can be read back as a units
// file; the fault field only when there is one.
std::string FormatUnit(const SimUnit& unit);
// [{"kind":130,"mac":"0012AB34CD56","version":"0x0137","address":"10.1.0.5","fault":"none"}, ...]
std::string UnitsJson(const std::vector<SimUnit>& units);

// What the unit sends, its fault applied; empty for a silent unit.
std::vector<std::uint8_t> UnitReplyBytes(const SimUnit& unit);
// Whether the unit answers a request with this code: 0 asks every kind, 1..4 one.
bool UnitAnswers(const SimUnit& unit, std::uint8_t requestCode);

// What reaches a unit, as on a real network: a request sent to its own
// address, and on its own link the broadcast of its network and the limited
// broadcast 255.255.255.255.
struct UnitReach {
    std::uint32_t address = 0;
    std::uint32_t broadcast = 0;  // its network's directed broadcast
    std::uint32_t ifIndex = 0;    // its link; 0 when unknown, and then no broadcast reaches it
};

// The units' reach from the machine's interface table. A unit's network is
// the widest one that holds its address among the addresses of the interface
// that carries it (a unit's address is often added as a /32 beside the link's
// own /24). An address on no interface gets no broadcast.
class CReachTable {
public:
    CReachTable(const AddrEntry* entries, std::int32_t count);
    UnitReach ReachOf(std::uint32_t address) const;

private:
    std::unordered_map<std::uint32_t, std::uint32_t> m_indexOf;  // address -> its interface
    // The distinct networks wider than one address: few, however many
    // addresses the interfaces carry.
    std::vector<AddrEntry> m_networks;
};
// Whether a request sent to `toAddr`, come in on interface `ifIndex`, reaches the unit.
bool UnitHears(const UnitReach& reach, std::uint32_t toAddr, std::uint32_t ifIndex);
