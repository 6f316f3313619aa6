#include "tools/unitsim/Generate.h"

#include <algorithm>
#include <charconv>
#include <random>

namespace {

constexpr std::uint32_t kFirstHost = 10;
constexpr std::uint32_t kMacLowMask = 0xFFFFFF;
// Odd, so multiplying by it permutes the 24-bit low part: distinct indexes give
// distinct MACs while the MACs still look scattered.
constexpr std::uint32_t kMacSpread = 0x5BD1E5;

}  // namespace

std::optional<Subnet> ParseSubnet(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto address = discovery::ParseDottedQuad(std::string(text.substr(0, slash)));
    const std::string_view prefixText = text.substr(slash + 1);
    int prefix = -1;
    const auto [end, ec] =
        std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
    if (!address || prefixText.empty() || ec != std::errc{} ||
        end != prefixText.data() + prefixText.size() || prefix < 0 || prefix > 32) {
        return std::nullopt;
    }
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return Subnet{*address & mask, prefix};
}

std::uint64_t UsableAddresses(const Subnet& subnet) {
    const std::uint64_t size = std::uint64_t{1} << (32 - subnet.prefix);
    // Hosts kFirstHost .. size-2: the broadcast address (size-1) is never used.
    return size >= kFirstHost + 2 ? size - 1 - kFirstHost : 0;
}

bool GenerateUnits(const GenerateOptions& options, std::vector<SimUnit>& units,
                   std::string& error) {
    const std::uint32_t addressCount =
        options.addresses == 0 ? options.count : std::min(options.addresses, options.count);
    if (addressCount > UsableAddresses(options.subnet)) {
        error = "subnet " + discovery::DottedQuad(options.subnet.network) + "/" +
                std::to_string(options.subnet.prefix) + " has " +
                std::to_string(UsableAddresses(options.subnet)) + " addresses from host ." +
                std::to_string(kFirstHost) + " on, " + std::to_string(addressCount) + " needed";
        return false;
    }
    if (options.count > kMacLowMask + 1u) {
        error = "at most " + std::to_string(kMacLowMask + 1u) + " units can be generated";
        return false;
    }
    // mt19937_64's output is fixed by the standard, so a seed gives the same
    // units everywhere; the distributions are not, so they are not used.
    std::mt19937_64 rng(options.seed);
    const std::uint64_t prefix = rng() & kMacLowMask;
    // Locally administered, unicast: such a MAC never belongs to a real device.
    const std::uint64_t oui = ((prefix >> 16) & 0xFC) << 16 | 0x02 << 16 | (prefix & 0xFFFF);
    const std::uint32_t offset = static_cast<std::uint32_t>(rng() & kMacLowMask);
    units.reserve(units.size() + options.count);
    for (std::uint32_t i = 0; i < options.count; ++i) {
        SimUnit u;
        if (options.kindCode != 0) {
            u.kindCode = static_cast<std::uint8_t>(options.kindCode);
        } else {
            u.kindCode = i % 2 == 0 ? discovery::kCodeG20A : discovery::kCode57L;
        }
        const std::uint32_t low = (i * kMacSpread + offset) & kMacLowMask;
        u.mac = oui << 24 | low;
        // Versions whose digits read as decimal, as firmware numbers do: 1.00 .. 3.99.
        const std::uint64_t r = rng();
        const unsigned major = 1 + static_cast<unsigned>(r % 3);
        const unsigned minor = static_cast<unsigned>((r >> 8) % 100);
        u.version = static_cast<std::uint16_t>(major << 8 | (minor / 10) << 4 | minor % 10);
        u.address = options.subnet.network + kFirstHost + i % addressCount;
        units.push_back(u);
    }
    return true;
}
