/*
 * Pins the texts shown for a unit: its MAC, its firmware version, and the login link made of its
 * address and a five-character path token. The token comes from multiplying the MAC's low 24 bits
 * and using 5-bit pieces of the product to pick characters from an alphabet. Some tests fix exact
 * tokens, others check the properties that must hold for any MAC, and the link tests call the
 * token function and pin only what surrounds it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "discovery/DisplayText.h"

using discovery::FormatMac;
using discovery::FormatVersion;
using discovery::kPathAlphabet;
using discovery::MakeLocalUrl;
using discovery::MakeUrlPath;

TEST(FormatMac, Cases) {
    struct Case {
        std::uint64_t mac;
        const char* text;
    };
    const Case cases[] = {
        {0x0012AB34CD56, "0012AB34CD56"},     {0, "000000000000"},
        {0xFFFF000000000001, "000000000001"},  // bits 48..63 are not shown
        {0xFFFFFFFFFFFF, "FFFFFFFFFFFF"},     {0xA0B0C0D0E0F0, "A0B0C0D0E0F0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMac(c.mac), c.text) << std::hex << c.mac;
    }
}

// Both bytes are shown in hexadecimal. The high byte loses its leading zero and the low byte keeps
// it, so 0x0A05 gives "A.05" and 0 gives "0.00".
TEST(FormatVersion, Cases) {
    struct Case {
        std::uint16_t version;
        const char* text;
    };
    const Case cases[] = {
        {0x0137, "1.37"}, {0x010A, "1.0A"},  {0x0A00, "A.00"}, {0x1234, "12.34"},
        {0x0A05, "A.05"}, {0x1000, "10.00"}, {0x0000, "0.00"}, {0xFFFF, "FF.FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatVersion(c.version), c.text) << std::hex << c.version;
    }
}

// Fifteen digits come first, then thirty letters, so characters must repeat in both parts and a
// character does not identify its index.
TEST(UrlPath, AlphabetHasTheRequiredShape) {
    ASSERT_EQ(kPathAlphabet.size(), 45u);
    for (std::size_t i = 0; i < kPathAlphabet.size(); ++i) {
        const auto c = static_cast<unsigned char>(kPathAlphabet[i]);
        EXPECT_TRUE(i < 15 ? std::isdigit(c) != 0 : (c >= 'a' && c <= 'z')) << i;
    }
    // An odd multiplier can be inverted modulo a power of two, so different low 24 bits keep
    // different products; an even one would make some coincide.
    EXPECT_EQ(discovery::kPathMultiplier % 2, 1u);
}

// Pins the alphabet and multiplier: a change that is not also made in the
// units breaks every login link.
TEST(UrlPath, KnownTokens) {
    EXPECT_EQ(MakeUrlPath(0x0012AB34CD56), "ek2km");
    EXPECT_EQ(MakeUrlPath(0x123456), "e39rd");
    EXPECT_EQ(MakeUrlPath(0xFFFFFF), "cx3t1");
}

// Each 5-bit piece is 0, so each position shows the first character of its window: index 15 for
// the leading letter, index 0 for the rest.
TEST(UrlPath, ZeroLow24BitsGiveAProductOfZero) {
    const std::string expected =
        std::string(1, kPathAlphabet[15]) + std::string(4, kPathAlphabet[0]);
    EXPECT_EQ(MakeUrlPath(0), expected);
    EXPECT_EQ(MakeUrlPath(0xABCDEF000000), expected);
}

TEST(UrlPath, OnlyTheLow24BitsCount) {
    for (std::uint64_t low : {0x000001ull, 0x5A5A5Aull, 0x800000ull, 0xFFFFFFull}) {
        // The last value has 40 bits and, once shifted, fills everything from bit 24 to bit 63.
        for (std::uint64_t high : {0x000000ull, 0x123456ull, 0xFFFFFFull, 0xFFFFFFFFFFull}) {
            EXPECT_EQ(MakeUrlPath((high << 24) | low), MakeUrlPath(low))
                << std::hex << high << " " << low;
        }
    }
}

TEST(UrlPath, LetterFirstDigitThirdOver24BitSpace) {
    // A stride coprime to 2^24 visits MACs spread over the whole low-24-bit space.
    std::uint32_t x = 0;
    for (int i = 0; i < 100000; ++i) {
        x = (x + 0x9E3779u) & 0xFFFFFFu;
        const std::string t = MakeUrlPath(x);
        // Stops here on a wrong length, since the lines below index up to the fifth character.
        ASSERT_EQ(t.size(), 5u);
        ASSERT_TRUE(t[0] >= 'a' && t[0] <= 'z') << t;
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(t[2])) != 0) << t;
        // A 5-bit value never reaches past the 32nd character of a whole-alphabet window.
        for (std::size_t pos : {1u, 3u, 4u}) {
            // A character outside the first 32 makes find return npos, which fails the comparison.
            ASSERT_LT(kPathAlphabet.substr(0, 32).find(t[pos]), 32u) << t;
        }
    }
}

// The first window has 30 letters but a 5-bit value reaches 31, so 30 and 31 start again at its
// beginning: 31 gives index 15 + 1 = 16.
TEST(UrlPath, FirstPositionWrapsForThirtyAndThirtyOne) {
    // The multiplier is odd, so some x below 32 gives each low 5-bit product value.
    for (std::uint32_t s : {30u, 31u}) {
        std::uint32_t x = 0;
        while (((x * discovery::kPathMultiplier) & 31u) != s) {
            ++x;
        }
        EXPECT_EQ(MakeUrlPath(x)[0], kPathAlphabet[15 + (s - 30)]) << s;
    }
}

// An address of 0 is written like any other, with no special text.
TEST(LocalUrl, OctetsInDecimalMostSignificantFirst) {
    const std::string token = MakeUrlPath(0x0012AB34CD56);
    EXPECT_EQ(MakeLocalUrl(0x0012AB34CD56, 0x0A000005),
              "http://10.0.0.5/" + token + "/login?guid=ON");
    EXPECT_EQ(MakeLocalUrl(0x0012AB34CD56, 0xC0A80114),
              "http://192.168.1.20/" + token + "/login?guid=ON");
    EXPECT_EQ(MakeLocalUrl(0, 0xFFFFFFFF),
              "http://255.255.255.255/" + MakeUrlPath(0) + "/login?guid=ON");
    EXPECT_EQ(MakeLocalUrl(0, 0), "http://0.0.0.0/" + MakeUrlPath(0) + "/login?guid=ON");
}
