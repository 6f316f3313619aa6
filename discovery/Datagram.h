// The 16-byte discovery request and reply, as pure functions over byte arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "discovery/Types.h"

namespace discovery {

inline constexpr std::size_t kDatagramSize = 16;
using Datagram = std::array<std::uint8_t, kDatagramSize>;

inline constexpr std::uint16_t kLocalPort = 12104;  // ours: source of requests, receiver of replies
inline constexpr std::uint16_t kUnitPort = 12103;   // the units' port
inline constexpr std::uint16_t kMaxRevision = 0x0100;

// Reply kind codes.
inline constexpr std::int32_t kCodeG20A = 128;
inline constexpr std::int32_t kCodeG20B = 129;
inline constexpr std::int32_t kCode57L = 130;
inline constexpr std::int32_t kCode57LSub = 131;

// The request for a target from which every bit but 1, 2, 32 and 64 is cleared.
Datagram BuildRequest(SearchTarget kinds);

// The request code a target names: 1..4 for exactly one kind bit, else 0.
std::uint8_t RequestCodeFor(SearchTarget kinds);

// A unit's view of a received datagram: the request code when it is 16 bytes
// long and starts with the magic, nothing otherwise. Units look at nothing else.
std::optional<std::uint8_t> ParseRequestBytes(const std::uint8_t* data, std::size_t len);

struct ParsedReply {
    bool valid = false;
    std::int32_t kindCode = 0;
    std::uint16_t version = 0;
};
ParsedReply ParseReplyBytes(const Datagram& d);

// Checks a reply against a search's target and version bound. On acceptance the
// reply's kind code is written to `lastKind`; otherwise `lastKind` is untouched.
bool AcceptReplyBytes(const Datagram& d, SearchTarget target, std::uint16_t bound,
                      std::int32_t& lastKind);

// The record kind for a reply kind code; nothing for the kinds that are never listed.
std::optional<DeviceKind> KindForCode(std::int32_t kindCode);

std::uint64_t ReplyMac(const Datagram& d);
std::uint16_t ReplyVersion(const Datagram& d);

// A reply as a unit sends it (the simulator and the tests build theirs here).
Datagram BuildReply(std::uint8_t kindCode, std::uint16_t version, std::uint64_t mac,
                    std::uint16_t revision = 0x0100);

// Where an interface's requests go: its address with every host bit set.
std::uint32_t DirectedBroadcast(const AddrEntry& entry);

// "a.b.c.d", first octet first.
std::string DottedQuad(std::uint32_t address);
// Parses "a.b.c.d"; nothing for anything else.
std::optional<std::uint32_t> ParseDottedQuad(const std::string& text);

}  // namespace discovery
