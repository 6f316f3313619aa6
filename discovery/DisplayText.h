// The texts the device list and the command-line finder show for a unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace discovery {

// The path token of a unit's login page. A unit serves its page only under the
// token it computes itself from its MAC address, so these two values must match
// the units' own token exactly; change them together with the units, never alone.
// The alphabet is 15 digit characters, then 30 lowercase letters (repeats allowed).
inline constexpr std::string_view kPathAlphabet = "830571924673185qmtxkzbwhfrpjdvcnagslyeuoikmwr";
inline constexpr std::uint32_t kPathMultiplier = 0x9E3779B1u;

inline constexpr std::size_t kPathDigitCount = 15;
inline constexpr std::size_t kPathLetterCount = 30;
inline constexpr std::size_t kPathTokenLength = 5;

// Bits 47..0 as 12 uppercase hexadecimal digits, most significant first.
std::string FormatMac(std::uint64_t mac);

// The 5-character path token; only the MAC's low 24 bits play a part.
std::string MakeUrlPath(std::uint64_t mac);

// "http://a.b.c.d/<token>/login?guid=ON", first octet first.
std::string MakeLocalUrl(std::uint64_t mac, std::uint32_t address);

// The firmware version as "%X.%02X" of its high and low byte: 0x0137 gives "1.37".
std::string FormatVersion(std::uint16_t version);

}  // namespace discovery
