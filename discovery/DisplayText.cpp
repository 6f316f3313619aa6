/*
 * Turns a unit's raw numbers into display text, keeping no state between calls. MakeLocalUrl joins
 * the address to the token from MakeUrlPath, which hashes the MAC and draws one character per
 * entry of kWindows. The compile-time checks tie that table's offsets to the alphabet's layout.
 */
#include "discovery/DisplayText.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace discovery {

namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

static_assert(kPathAlphabet.size() == kPathDigitCount + kPathLetterCount);
static_assert(std::all_of(kPathAlphabet.begin(), kPathAlphabet.begin() + kPathDigitCount, IsDigit));
static_assert(std::all_of(kPathAlphabet.begin() + kPathDigitCount, kPathAlphabet.end(), IsLower));

// The part of the alphabet each token position draws from.
struct Window {
    std::uint32_t offset;
    std::uint32_t length;
};
constexpr std::array<Window, kPathTokenLength> kWindows = {{
    {kPathDigitCount, kPathLetterCount},  // a letter first
    {0, kPathAlphabet.size()},
    {0, kPathDigitCount},  // a digit in the middle
    {0, kPathAlphabet.size()},
    {0, kPathAlphabet.size()},
}};

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string FormatMac(std::uint64_t mac) {
    std::string text(12, '0');
    for (int i = 11; i >= 0; --i) {
        // The top nibble comes first; bits above 47 are never read.
        text[static_cast<std::size_t>(11 - i)] = kHexDigits[(mac >> (4 * i)) & 15u];
    }
    return text;
}

std::string MakeUrlPath(std::uint64_t mac) {
    const auto x = static_cast<std::uint32_t>(mac & 0xFFFFFFu);
    std::uint32_t h = x * kPathMultiplier;  // unsigned: wraps modulo 2^32
    std::string token;
    token.reserve(kPathTokenLength);
    // Each position uses up five bits of h, lowest first, so the order of the windows decides the
    // token. For low MAC bits of 1, h is 0x9E3779B1: the first five bits give 17, index 15 + 17 =
    // 32, 'a'; the next give 13, '8'.
    for (const Window& w : kWindows) {
        const std::uint32_t s = h & 31u;
        token.push_back(kPathAlphabet[w.offset + s % w.length]);
        h >>= 5;
    }
    return token;
}

std::string MakeLocalUrl(std::uint64_t mac, std::uint32_t address) {
    const std::string path = MakeUrlPath(mac);
    char buf[64];
    // At most 42 characters, so the buffer holds the whole text and n is its true length.
    const int n =
        std::snprintf(buf, sizeof buf, "http://%u.%u.%u.%u/%s/login?guid=ON", address >> 24,
                      (address >> 16) & 255u, (address >> 8) & 255u, address & 255u, path.c_str());
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string FormatVersion(std::uint16_t version) {
    char buf[8];
    // The low byte is padded to two digits, so 0x0105 gives "1.05".
    const int n = std::snprintf(buf, sizeof buf, "%X.%02X", static_cast<unsigned>(version >> 8),
                                static_cast<unsigned>(version & 0xFFu));
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace discovery
