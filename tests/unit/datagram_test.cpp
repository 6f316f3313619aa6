/*
 * Exercises the discovery datagrams in both directions: the request a search builds, the checks a
 * reply must pass, the filters by target and version, and the address helpers used for sending.
 * The expected bytes are written as hex text, while altered replies start as well-formed ones and
 * get individual header bytes overwritten. Most tests are tables of cases, so a new rule is
 * usually one more row. Parsing judges a datagram alone; accepting also weighs it against the
 * search's target and version bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "discovery/Datagram.h"

using discovery::Datagram;

namespace {

// Reads two digits and skips one separator at a time, so the text must have exactly one character
// between bytes. Bytes the text does not reach stay zero, and text beyond the datagram's size is
// ignored.
Datagram FromHex(const std::string& hex) {
    Datagram d{};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < hex.size() && n < d.size(); i += 3) {
        d[n++] = static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16));
    }
    return d;
}

// A reply with the given header bytes 5..7 and version/MAC bytes 8..15.
Datagram Reply(const char* magic, std::uint8_t rev0, std::uint8_t rev1, std::uint8_t kind,
               std::uint16_t version = 0x0137) {
    // The build comes first because the next lines overwrite its magic and revision bytes. The
    // magic must have at least five characters, as five are read whatever its length.
    Datagram d = discovery::BuildReply(kind, version, 0x001122334455);
    for (int i = 0; i < 5; ++i) {
        d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic[i]);
    }
    d[5] = rev0;
    d[6] = rev1;
    return d;
}

}  // namespace

// 33 is 32 + 1, two kinds at once, so byte 7 carries code 0 and not the code of either kind.
TEST(Request, Target33GivesTheDocumentedBytes) {
    EXPECT_EQ(discovery::BuildRequest(33 & kTargetKindBits),
              FromHex("52 45 50 4C 59 01 00 00 01 00 FF FF FF FF FF FF"));
}

// A code names a single kind; none or several give 0. The mask drops the mode bits first: 5 is 1 +
// 4 and becomes 1, while 37 is 32 + 4 + 1 and becomes 33, two kinds, hence 0.
TEST(Request, CodeByTarget) {
    struct Case {
        SearchTarget target;
        std::uint8_t code;
    };
    // Targets pass through the kind mask first, as the search does.
    const Case cases[] = {{1, 1}, {2, 2}, {32, 3}, {64, 4}, {3, 0}, {0, 0}, {5, 1}, {37, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(discovery::BuildRequest(c.target & kTargetKindBits)[7], c.code)
            << "target " << c.target;
    }
}

// A broadcasting socket can receive its own datagram. The request shares the reply's magic and a
// valid revision, so it is byte 7 that tells them apart: request codes run from 0 to 4, reply
// kinds from 128.
TEST(Request, OwnRequestIsNeverAValidReply) {
    for (SearchTarget t : {0u, 1u, 2u, 32u, 64u, 33u}) {
        EXPECT_FALSE(discovery::ParseReplyBytes(discovery::BuildRequest(t)).valid);
    }
}

TEST(ParseReply, HeaderChecks) {
    struct Case {
        const char* name;
        Datagram d;
        bool valid;
    };
    const Case cases[] = {
        {"revision 01 00", Reply("REPLY", 1, 0, 130), true},
        {"revision 00 00", Reply("REPLY", 0, 0, 128), true},
        {"revision 01 01", Reply("REPLY", 1, 1, 130), false},
        {"revision FF FF", Reply("REPLY", 0xFF, 0xFF, 130), false},
        {"kind 127", Reply("REPLY", 1, 0, 127), false},
        {"kind 131", Reply("REPLY", 1, 0, 131), true},
        {"kind 132", Reply("REPLY", 1, 0, 132), false},
        {"lower-case magic", Reply("reply", 1, 0, 130), false},
        {"other magic", Reply("REPLX", 1, 0, 130), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(discovery::ParseReplyBytes(c.d).valid, c.valid) << c.name;
    }
}

// Byte 7 is 0x82, or 130. The version and the MAC are read most significant byte first: 02 0A
// gives 0x020A.
TEST(ParseReply, FieldsOfAValidReply) {
    const Datagram d = FromHex("52 45 50 4C 59 01 00 82 02 0A 00 11 22 33 44 55");
    const auto r = discovery::ParseReplyBytes(d);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.kindCode, 130);
    EXPECT_EQ(r.version, 0x020A);
    EXPECT_EQ(discovery::ReplyMac(d), 0x001122334455u);
    EXPECT_EQ(discovery::ReplyVersion(d), 0x020A);
}

// Target 33 admits kinds 128 and 130; its bit 2 is clear, so 129 is refused. Targets 6, 10 and 14
// all admit 129 and differ in the mode bits 4 (at most) and 8 (at least).
TEST(AcceptReply, KindAndVersionFilters) {
    struct Case {
        SearchTarget target;
        std::uint16_t bound;
        std::uint8_t kind;
        std::uint16_t version;
        bool accepted;
    };
    const Case cases[] = {
        {33, 0, 128, 0x0000, true},
        {33, 0, 130, 0xFFFF, true},
        {33, 0, 129, 0x0137, false},
        {33, 0, 131, 0x0137, false},
        {6, 0x0102, 129, 0x0102, true},  // at most the bound
        {6, 0x0102, 129, 0x0001, true},
        {6, 0x0102, 129, 0x0103, false},
        {10, 0x0102, 129, 0x0101, false},  // at least the bound
        {10, 0x0102, 129, 0x0102, true},
        {14, 0x0102, 129, 0x0000, true},  // both mode bits: no filter
        {14, 0x0102, 129, 0xFFFF, true},
        {10, 0x0109, 129, 0x010A, true},  // 1.10 is above 1.9: unsigned compare
    };
    for (const Case& c : cases) {
        std::int32_t lastKind = 128;
        const Datagram d = discovery::BuildReply(c.kind, c.version, 1);
        EXPECT_EQ(discovery::AcceptReplyBytes(d, c.target, c.bound, lastKind), c.accepted)
            << "target " << c.target << " kind " << int{c.kind} << " version " << c.version;
        EXPECT_EQ(lastKind, c.accepted ? c.kind : 128);
    }
}

// Target 33 would take kind 128, so the magic alone causes the refusal, and 130 must survive it.
TEST(AcceptReply, RejectedDatagramLeavesLastKind) {
    std::int32_t lastKind = 130;
    EXPECT_FALSE(discovery::AcceptReplyBytes(Reply("reply", 1, 0, 128), 33, 0, lastKind));
    EXPECT_EQ(lastKind, 130);
}

// The host bits are all set: 0xC0A8010A with mask 0xFFFFFF00 gives 0xC0A801FF. A full mask
// therefore yields the address itself, and a zero mask the limited broadcast.
TEST(Addresses, DirectedBroadcastAndText) {
    struct Case {
        std::uint32_t address, mask;
        const char* expected;
    };
    const Case cases[] = {
        {0xC0A8010A, 0xFFFFFF00, "192.168.1.255"},
        {0x0A000005, 0xFF000000, "10.255.255.255"},
        {0x7F000001, 0xFFFFFFFF, "127.0.0.1"},
        {0x0A000005, 0x00000000, "255.255.255.255"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(discovery::DottedQuad(discovery::DirectedBroadcast({c.address, c.mask, 1})),
                  c.expected);
    }
}

// A leading zero is refused because some parsers read such an octet as octal.
TEST(Addresses, ParseDottedQuad) {
    EXPECT_EQ(discovery::ParseDottedQuad("10.0.0.5"), 0x0A000005u);
    EXPECT_EQ(discovery::ParseDottedQuad("255.255.255.255"), 0xFFFFFFFFu);
    for (const char* bad :
         {"", "10.0.0", "10.0.0.5.", "256.0.0.1", "1.2.3.x", "01.2.3.4", " 1.2.3.4"}) {
        EXPECT_FALSE(discovery::ParseDottedQuad(bad)) << bad;
    }
}
