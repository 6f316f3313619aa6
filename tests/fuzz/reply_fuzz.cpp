// Replies and requests from arbitrary bytes, under every target and bound.
// Input: target (4 bytes), bound (2), the caller's last kind (4), then the
// datagram, which may have any length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "discovery/Datagram.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace discovery;

constexpr std::uint8_t kMagic[5] = {'R', 'E', 'P', 'L', 'Y'};

SearchTarget BitForCode(std::int32_t code) {
    switch (code) {
        case 128:
            return kTargetG20A;
        case 129:
            return kTargetG20B;
        case 130:
            return kTarget57L;
        default:
            return kTarget57LSub;
    }
}

// The decision written out from the protocol's rules, independently of the code.
bool ExpectedAccept(const Datagram& d, SearchTarget target, std::uint16_t bound) {
    if (std::memcmp(d.data(), kMagic, sizeof kMagic) != 0) {
        return false;
    }
    if ((d[5] << 8 | d[6]) > 0x0100 || d[7] < 128 || d[7] > 131) {
        return false;
    }
    if ((target & BitForCode(d[7])) == 0) {
        return false;
    }
    const unsigned version = static_cast<unsigned>(d[8] << 8 | d[9]);
    switch (target & 12) {
        case 4:
            return version <= bound;
        case 8:
            return version >= bound;
        default:
            return true;
    }
}

int PopCount(std::uint32_t v) {
    int n = 0;
    for (; v != 0; v &= v - 1) {
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto target = in.ConsumeIntegral<SearchTarget>();
    const auto bound = in.ConsumeIntegral<std::uint16_t>();
    const auto initialLastKind = in.ConsumeIntegral<std::int32_t>();
    const std::vector<std::uint8_t> bytes = in.ConsumeRemainingBytes<std::uint8_t>();

    // The units' side: only exactly 16 bytes that start with the magic name a code.
    const auto code = ParseRequestBytes(bytes.data(), bytes.size());
    FUZZ_CHECK(code.has_value() ==
               (bytes.size() == kDatagramSize && std::memcmp(bytes.data(), kMagic, 5) == 0));
    if (code) {
        FUZZ_CHECK(*code == bytes[7]);
    }

    // The request for any target: one code per single kind, 0 for none or several,
    // and never mistaken for a reply.
    const Datagram request = BuildRequest(target & kTargetKindBits);
    const auto requestCode = ParseRequestBytes(request.data(), request.size());
    FUZZ_CHECK(requestCode.has_value() && *requestCode <= 4);
    FUZZ_CHECK((*requestCode != 0) == (PopCount(target & kTargetKindBits) == 1));
    FUZZ_CHECK(!ParseReplyBytes(request).valid);

    // Replies: the receiver hands over only 16-byte datagrams; a shorter input is
    // padded with zeros, a longer one cut, so that every byte pattern is reached.
    Datagram d{};
    if (!bytes.empty()) {
        std::memcpy(d.data(), bytes.data(), std::min(bytes.size(), d.size()));
    }

    const ParsedReply parsed = ParseReplyBytes(d);
    const bool magic = std::memcmp(d.data(), kMagic, sizeof kMagic) == 0;
    FUZZ_CHECK(parsed.valid ==
               (magic && (d[5] << 8 | d[6]) <= 0x0100 && d[7] >= 128 && d[7] <= 131));
    if (parsed.valid) {
        FUZZ_CHECK(parsed.kindCode == d[7]);
        FUZZ_CHECK(parsed.version == ReplyVersion(d));
        FUZZ_CHECK(parsed.version == (d[8] << 8 | d[9]));
    }
    if (magic) {
        // Every field of a reply survives a rebuild, so the unit simulator sends
        // exactly what the receiver reads.
        const std::uint16_t revision = static_cast<std::uint16_t>(d[5] << 8 | d[6]);
        FUZZ_CHECK(BuildReply(d[7], ReplyVersion(d), ReplyMac(d), revision) == d);
    }
    FUZZ_CHECK(ReplyMac(d) <= 0xFFFFFFFFFFFFull);

    std::int32_t lastKind = initialLastKind;
    const bool accepted = AcceptReplyBytes(d, target, bound, lastKind);
    FUZZ_CHECK(accepted == ExpectedAccept(d, target, bound));
    if (accepted) {
        FUZZ_CHECK(parsed.valid);
        FUZZ_CHECK(lastKind == parsed.kindCode && lastKind >= 128 && lastKind <= 131);
        FUZZ_CHECK((target & BitForCode(lastKind)) != 0);
        // A filter only ever narrows: with no mode bits the reply passes too.
        std::int32_t unused = 0;
        FUZZ_CHECK(AcceptReplyBytes(d, target & ~12u, bound, unused));
    } else {
        FUZZ_CHECK(lastKind == initialLastKind);
    }
    // Only the kind bits and the two mode bits take part in the decision.
    std::int32_t other = initialLastKind;
    const SearchTarget noise = ~(kTargetKindBits | 12u) & (target * 2654435761u);
    FUZZ_CHECK(AcceptReplyBytes(d, target ^ noise, bound, other) == accepted);
    FUZZ_CHECK(other == lastKind);
    return 0;
}
