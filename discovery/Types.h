// The values that cross between the discovery core and its front ends.
#pragma once

#include <cstdint>

// What the store yields for a record; 2 means "no device" and callers skip it.
enum DeviceKind : std::int32_t {
    kKindG20A = 0,
    kKind57L = 1,
    kKindNone = 2,
};

struct DeviceInfo {
    DeviceKind kind = kKindNone;
    std::uint64_t mac = 0;      // bits 47..0, first byte on the wire most significant
    std::uint32_t address = 0;  // IPv4, first octet most significant
    std::uint16_t version = 0;  // high byte major, low byte minor
};

// Bit mask naming what a search looks for.
using SearchTarget = std::uint32_t;
inline constexpr SearchTarget kTargetG20A = 1;
inline constexpr SearchTarget kTargetG20B = 2;
inline constexpr SearchTarget kTargetVersionAtMost = 4;
inline constexpr SearchTarget kTargetVersionAtLeast = 8;
inline constexpr SearchTarget kTarget57L = 32;
inline constexpr SearchTarget kTarget57LSub = 64;
inline constexpr SearchTarget kTargetKindBits = 0x63;
// What the programs always search for.
inline constexpr SearchTarget kTargetListed = kTargetG20A | kTarget57L;

// One local IPv4 interface, host order (first octet most significant).
struct AddrEntry {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t index = 0;
};
