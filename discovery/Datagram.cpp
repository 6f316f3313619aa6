/*
 * Builds and reads the search protocol's fixed-size datagrams and converts dotted addresses.
 * Requests and replies share one layout: five magic bytes, a two-byte revision, a kind code, a
 * two-byte version and, from byte 10, the MAC, with the high byte first in each number.
 * AcceptReplyBytes builds on ParseReplyBytes and then applies the search's own kind and version
 * filter.
 */
#include "discovery/Datagram.h"

#include <charconv>
#include <cstring>

namespace discovery {

namespace {

constexpr std::uint8_t kMagic[5] = {'R', 'E', 'P', 'L', 'Y'};

// The target bit that must be set for each reply kind code, 128 first.
constexpr SearchTarget kTargetBitForCode[4] = {kTargetG20A, kTargetG20B, kTarget57L, kTarget57LSub};

}  // namespace

// Matches the whole mask, not single bits: two kinds together, or a kind with a version bit, fall
// to the default and give 0.
std::uint8_t RequestCodeFor(SearchTarget kinds) {
    switch (kinds) {
        case kTargetG20A:
            return 1;
        case kTargetG20B:
            return 2;
        case kTarget57L:
            return 3;
        case kTarget57LSub:
            return 4;
        default:
            return 0;
    }
}

Datagram BuildRequest(SearchTarget kinds) {
    Datagram d{};
    std::memcpy(d.data(), kMagic, sizeof kMagic);
    // Read by the reply layout, bytes 5 and 6 make revision 256, bytes 8 and 9 version 256, and
    // the MAC is all ones.
    d[5] = 1;
    d[6] = 0;
    d[7] = RequestCodeFor(kinds);
    d[8] = 1;
    d[9] = 0;
    for (std::size_t i = 10; i < kDatagramSize; ++i) {
        d[i] = 0xFF;
    }
    return d;
}

std::optional<std::uint8_t> ParseRequestBytes(const std::uint8_t* data, std::size_t len) {
    // The length is tested first, so neither the comparison nor the read of byte 7 can pass the
    // end of the data.
    if (len != kDatagramSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    return data[7];
}

ParsedReply ParseReplyBytes(const Datagram& d) {
    ParsedReply r;
    if (std::memcmp(d.data(), kMagic, sizeof kMagic) != 0) {
        return r;
    }
    // High byte first: bytes 1 and 2 would give 1 * 256 + 2 = 258.
    const unsigned revision = d[5] * 256u + d[6];
    if (revision > kMaxRevision) {
        return r;
    }
    if (d[7] < kCodeG20A || d[7] > kCode57LSub) {
        return r;
    }
    r.valid = true;
    r.kindCode = d[7];
    r.version = ReplyVersion(d);
    return r;
}

// Writes lastKind only when the reply is accepted; after a refusal it still holds the earlier
// reply's code.
bool AcceptReplyBytes(const Datagram& d, SearchTarget target, std::uint16_t bound,
                      std::int32_t& lastKind) {
    const ParsedReply r = ParseReplyBytes(d);
    if (!r.valid) {
        return false;
    }
    // ParseReplyBytes has already limited the code's range, which keeps this index inside the
    // table.
    if ((target & kTargetBitForCode[r.kindCode - kCodeG20A]) == 0) {
        return false;
    }
    // The bound itself passes either way: with 300, "at most" refuses 301 and "at least" refuses
    // 299.
    switch (target & (kTargetVersionAtMost | kTargetVersionAtLeast)) {
        case kTargetVersionAtMost:
            if (r.version > bound) {
                return false;
            }
            break;
        case kTargetVersionAtLeast:
            if (r.version < bound) {
                return false;
            }
            break;
        default:  // neither or both: no version filter
            break;
    }
    lastKind = r.kindCode;
    return true;
}

// AcceptReplyBytes can let through codes that have no DeviceKind, so a caller must expect an empty
// result even for an accepted reply.
std::optional<DeviceKind> KindForCode(std::int32_t kindCode) {
    switch (kindCode) {
        case kCodeG20A:
            return kKindG20A;
        case kCode57L:
            return kKind57L;
        default:
            return std::nullopt;
    }
}

std::uint64_t ReplyMac(const Datagram& d) {
    std::uint64_t mac = 0;
    for (std::size_t i = 10; i < kDatagramSize; ++i) {
        mac = (mac << 8) | d[i];
    }
    return mac;
}

std::uint16_t ReplyVersion(const Datagram& d) {
    return static_cast<std::uint16_t>(d[8] * 256u + d[9]);
}

// The kind code and revision go in unchecked, so replies that ParseReplyBytes refuses can be built
// too. MAC bits above the 48th are dropped.
Datagram BuildReply(std::uint8_t kindCode, std::uint16_t version, std::uint64_t mac,
                    std::uint16_t revision) {
    Datagram d{};
    std::memcpy(d.data(), kMagic, sizeof kMagic);
    d[5] = static_cast<std::uint8_t>(revision >> 8);
    d[6] = static_cast<std::uint8_t>(revision & 0xFF);
    d[7] = kindCode;
    d[8] = static_cast<std::uint8_t>(version >> 8);
    d[9] = static_cast<std::uint8_t>(version & 0xFF);
    for (std::size_t i = 0; i < 6; ++i) {
        d[10 + i] = static_cast<std::uint8_t>((mac >> (8 * (5 - i))) & 0xFF);
    }
    return d;
}

// Sets the host bits: a mask with its low 8 bits clear turns the last octet into 255, and a full
// mask returns the address itself.
std::uint32_t DirectedBroadcast(const AddrEntry& entry) {
    return entry.address | ~entry.mask;
}

std::string DottedQuad(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

std::optional<std::uint32_t> ParseDottedQuad(const std::string& text) {
    std::uint32_t value = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (p == end || *p != '.') {
                return std::nullopt;
            }
            ++p;
        }
        // An octet must start with a digit, and a leading zero is refused: "0" passes, "01" does
        // not. The second character is read only when there is one.
        if (p == end || *p < '0' || *p > '9' ||
            (end - p > 1 && *p == '0' && p[1] >= '0' && p[1] <= '9')) {
            return std::nullopt;
        }
        unsigned part = 0;
        auto [next, ec] = std::from_chars(p, end, part);
        // from_chars takes the whole run of digits, so 256 is caught by the range and a number too
        // long for unsigned by the error code.
        if (ec != std::errc{} || part > 255 || next - p > 3) {
            return std::nullopt;
        }
        value = (value << 8) | part;
        p = next;
    }
    // Text after the fourth octet, even a space, makes the whole address invalid.
    if (p != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace discovery
