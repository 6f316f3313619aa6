// The simulator's logic: unit specs, generated units, fault datagrams, the
// reply schedule and the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "discovery/Datagram.h"
#include "tools/unitsim/Generate.h"
#include "tools/unitsim/ReplyScheduler.h"
#include "tools/unitsim/SimConfig.h"
#include "tools/unitsim/SimUnit.h"

namespace {

// The fixed values print as 0012AB34CD56, 0x0137 and 10.1.0.5. Units built here differ only in
// kind and fault, so tests that use several tell them apart by position, not by MAC.
SimUnit Unit(std::uint8_t kind, SimFault fault = SimFault::kNone) {
    SimUnit u;
    u.kindCode = kind;
    u.mac = 0x0012AB34CD56;
    u.version = 0x0137;
    u.address = 0x0A010005;
    u.fault = fault;
    return u;
}

// Taking args by value lets the program name go in front as argv[0]. The pointers are collected
// after that insert, because it may move the strings, and they are good only until this function
// returns.
ParseOutcome Parse(std::vector<std::string> args, SimConfig& config) {
    args.insert(args.begin(), "tarvo-unitsim");
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), config);
}

TEST(unitsimSpec, AcceptedForms) {
    struct Case {
        const char* text;
        std::uint8_t kind;
        std::uint64_t mac;
        std::uint16_t version;
        std::uint32_t address;
        SimFault fault;
    };
    // A version is either 0x with a hex number that fits 16 bits, or major.minor in hex digits:
    // 1.37 is 0x0137 and A.0b is 0x0A0B. A MAC is twelve hex digits, bare or in pairs joined by
    // colons or hyphens. Blanks around a field are ignored, and a missing fault field means none.
    const Case cases[] = {
        {"128,0012AB34CD56,0x0137,10.1.0.5", 128, 0x0012AB34CD56, 0x0137, 0x0A010005,
         SimFault::kNone},
        {"131,00:12:ab:34:cd:56,1.37,10.1.0.5,long17", 131, 0x0012AB34CD56, 0x0137, 0x0A010005,
         SimFault::kLong17},
        {" 130 , 00-12-AB-34-CD-56 , A.0b , 192.168.1.2 , silent ", 130, 0x0012AB34CD56, 0x0A0B,
         0xC0A80102, SimFault::kSilent},
        {"129,FFFFFFFFFFFF,0x1,0.0.0.1", 129, 0xFFFFFFFFFFFF, 0x0001, 1, SimFault::kNone},
        {"128,000000000000,0XFFFF,1.2.3.4,none", 128, 0, 0xFFFF, 0x01020304, SimFault::kNone},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto u = ParseUnitSpec(c.text, error);
        ASSERT_TRUE(u) << c.text << ": " << error;
        EXPECT_EQ(u->kindCode, c.kind) << c.text;
        EXPECT_EQ(u->mac, c.mac) << c.text;
        EXPECT_EQ(u->version, c.version) << c.text;
        EXPECT_EQ(u->address, c.address) << c.text;
        EXPECT_EQ(u->fault, c.fault) << c.text;
    }
}

TEST(unitsimSpec, RejectedFormsNameTheField) {
    // The second text must occur in the error. A wrong number of fields, three or six here, is
    // answered with the expected form; otherwise the message names the field. Kinds 127 and 132
    // lie just outside 128 to 131, 0x10000 needs 17 bits, 1.5 lacks a second minor digit, and 137
    // has neither 0x nor a dot to say how to read it.
    const std::pair<const char*, const char*> cases[] = {
        {"128,0012AB34CD56,0x0137", "KIND,MAC"},
        {"128,0012AB34CD56,0x0137,10.1.0.5,none,x", "KIND,MAC"},
        {"127,0012AB34CD56,0x0137,10.1.0.5", "kind"},
        {"132,0012AB34CD56,0x0137,10.1.0.5", "kind"},
        {"+128,0012AB34CD56,0x0137,10.1.0.5", "kind"},
        {"128,0012AB34CD5,0x0137,10.1.0.5", "MAC"},
        {"128,0012AB34CD56F,0x0137,10.1.0.5", "MAC"},
        {"128,00:12-AB:34:CD:56,0x0137,10.1.0.5", "MAC"},
        {"128,0012AB34CDG6,0x0137,10.1.0.5", "MAC"},
        {"128,0012AB34CD56,0x10000,10.1.0.5", "version"},
        {"128,0012AB34CD56,0x,10.1.0.5", "version"},
        {"128,0012AB34CD56,1.5,10.1.0.5", "version"},
        {"128,0012AB34CD56,137,10.1.0.5", "version"},
        {"128,0012AB34CD56,0x0137,10.1.0", "address"},
        {"128,0012AB34CD56,0x0137,10.1.0.256", "address"},
        {"128,0012AB34CD56,0x0137,10.1.0.5,loud", "fault"},
    };
    for (const auto& [text, field] : cases) {
        std::string error;
        EXPECT_FALSE(ParseUnitSpec(text, error)) << text;
        EXPECT_NE(error.find(field), std::string::npos) << text << " gave: " << error;
    }
}

TEST(unitsimSpec, UnitsTextSkipsCommentsAndNamesTheBadLine) {
    std::vector<SimUnit> units;
    std::string error;
    // Two units come out of five lines: a comment, an empty line, a unit with a comment behind it,
    // a line of blanks, and a unit with no newline at its end. Some lines end in a carriage return
    // as well, which must not stick to the last field.
    ASSERT_TRUE(
        ParseUnitsText("# lab bench\r\n\n128,0012AB34CD56,1.37,10.1.0.5  # the old one\r\n"
                       "   \n130,0012AB34CD57,0x0200,10.1.0.6,kind132",
                       "units.txt", units, error))
        << error;
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1].fault, SimFault::kKind132);

    EXPECT_FALSE(ParseUnitsText("# one\n128,0012AB34CD56,1.37,10.1.0.5\n128,bad,1.37,10.1.0.5\n",
                                "units.txt", units, error));
    EXPECT_EQ(error.rfind("units.txt:3: MAC", 0), 0u) << error;
}

TEST(unitsimSpec, PrintedFormsReadBack) {
    const SimUnit u = Unit(130, SimFault::kRev0101);
    // The text form leaves out a fault of none, while the JSON form below spells it out. Versions
    // are printed with 0x, whichever form they were read from.
    EXPECT_EQ(FormatUnit(u), "130,0012AB34CD56,0x0137,10.1.0.5,rev0101");
    EXPECT_EQ(FormatUnit(Unit(128)), "128,0012AB34CD56,0x0137,10.1.0.5");
    std::string error;
    const auto back = ParseUnitSpec(FormatUnit(u), error);
    ASSERT_TRUE(back);
    EXPECT_EQ(FormatUnit(*back), FormatUnit(u));
    EXPECT_EQ(UnitsJson({Unit(130)}),
              "[\n  {\n    \"kind\": 130,\n    \"mac\": \"0012AB34CD56\",\n    \"version\": "
              "\"0x0137\",\n    \"address\": \"10.1.0.5\",\n    \"fault\": \"none\"\n  }\n]");
    EXPECT_EQ(UnitsJson({}), "[]");
}

// Each fault must yield exactly the datagram it names, and every fault but none
// must be one a searcher turns down.
TEST(unitsimFault, DatagramsTheSearcherRejects) {
    const discovery::Datagram good = discovery::BuildReply(130, 0x0137, 0x0012AB34CD56);
    const std::vector<std::uint8_t> goodBytes(good.begin(), good.end());
    struct Case {
        SimFault fault;
        std::size_t length;
        std::size_t changedAt;  // first byte that differs from the valid reply
        std::vector<std::uint8_t> changed;
    };
    // The faults change the magic in bytes 0 to 4, the two bytes at 5, or the kind in byte 7.
    // short15 and long17 leave the bytes they share with the valid reply alone and differ only in
    // length.
    const Case cases[] = {
        {SimFault::kBadMagic, 16, 0, {'X', 'E', 'P', 'L', 'Y'}},
        {SimFault::kLowerMagic, 16, 0, {'r', 'e', 'p', 'l', 'y'}},
        {SimFault::kRev0101, 16, 5, {0x01, 0x01}},
        {SimFault::kKind127, 16, 7, {127}},
        {SimFault::kKind132, 16, 7, {132}},
        {SimFault::kShort15, 15, 15, {}},
        {SimFault::kLong17, 17, 16, {0x00}},
    };
    EXPECT_EQ(UnitReplyBytes(Unit(130)), goodBytes);
    EXPECT_TRUE(UnitReplyBytes(Unit(130, SimFault::kSilent)).empty());
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = UnitReplyBytes(Unit(130, c.fault));
        ASSERT_EQ(bytes.size(), c.length) << FaultName(c.fault);
        // The bound of 16 keeps goodBytes[i] in range for the 17-byte reply. For rev0101, bytes 5
        // and 6 are expected from changed[0] and changed[1] and the others from the valid reply.
        for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 16); ++i) {
            const bool inChange = i >= c.changedAt && i < c.changedAt + c.changed.size();
            const std::uint8_t want = inChange ? c.changed[i - c.changedAt] : goodBytes[i];
            EXPECT_EQ(bytes[i], want) << FaultName(c.fault) << " byte " << i;
        }
        if (c.fault == SimFault::kLong17) {
            EXPECT_EQ(bytes[16], 0x00);
            continue;  // its first 16 bytes are valid; only its length gives it away
        }
        if (bytes.size() == discovery::kDatagramSize) {
            discovery::Datagram d{};
            std::copy(bytes.begin(), bytes.end(), d.begin());
            EXPECT_FALSE(discovery::ParseReplyBytes(d).valid) << FaultName(c.fault);
        }
        EXPECT_EQ(ParseFault(FaultName(c.fault)), c.fault);
    }
}

TEST(unitsimFault, WhoAnswersWhichRequestCode) {
    // Rows: unit kinds 128..131; columns: request codes 0..5.
    const bool answers[4][6] = {
        {true, true, false, false, false, false},
        {true, false, true, false, false, false},
        {true, false, false, true, false, false},
        {true, false, false, false, true, false},
    };
    // Code 0 asks all four kinds, codes 1 to 4 ask kinds 128 to 131 one each, and code 5 asks
    // none.
    for (int kind = 0; kind < 4; ++kind) {
        for (int code = 0; code < 6; ++code) {
            // The fault makes the reply claim kind 132, yet whether a unit answers must depend on
            // its own kind code.
            const SimUnit u = Unit(static_cast<std::uint8_t>(128 + kind), SimFault::kKind132);
            EXPECT_EQ(UnitAnswers(u, static_cast<std::uint8_t>(code)), answers[kind][code])
                << "kind " << 128 + kind << " code " << code;
        }
    }
    EXPECT_FALSE(UnitAnswers(Unit(128, SimFault::kSilent), 0));
    // What the searcher sends carries a code the units understand.
    const discovery::Datagram request = discovery::BuildRequest(kTarget57L);
    EXPECT_EQ(discovery::ParseRequestBytes(request.data(), request.size()), 3);
    EXPECT_FALSE(discovery::ParseRequestBytes(request.data(), 15));
    discovery::Datagram lower = request;
    lower[0] = 'r';
    EXPECT_FALSE(discovery::ParseRequestBytes(lower.data(), lower.size()));
}

TEST(unitsimGenerate, DistinctRepeatableUnitsInTheSubnet) {
    GenerateOptions g;
    // No kind is set, so the units alternate between 128 and 130. With 1000 addresses for 10000
    // units, ten units share each address.
    g.count = 10000;
    g.subnet = *ParseSubnet("10.1.0.0/16");
    g.addresses = 1000;
    g.seed = 7;
    std::vector<SimUnit> units;
    std::string error;
    ASSERT_TRUE(GenerateUnits(g, units, error)) << error;
    ASSERT_EQ(units.size(), 10000u);

    std::set<std::uint64_t> macs;
    std::set<std::uint32_t> addresses;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const SimUnit& u = units[i];
        macs.insert(u.mac);
        addresses.insert(u.address);
        EXPECT_EQ(u.kindCode, i % 2 == 0 ? 128 : 130);
        EXPECT_EQ(u.mac >> 48, 0u);
        EXPECT_EQ((u.mac >> 40) & 0x03, 0x02u);  // locally administered, unicast
        EXPECT_GE(u.version >> 8, 1);
        EXPECT_LE(u.version & 0x0F, 9);
        EXPECT_LE((u.version >> 4) & 0x0F, 9);
        EXPECT_EQ(u.fault, SimFault::kNone);
    }
    EXPECT_EQ(macs.size(), units.size());
    EXPECT_EQ(addresses.size(), 1000u);
    EXPECT_EQ(units[0].address, 0x0A01000Au);          // host .10
    // Host 10 + 999 is 1009, or 0x3F1, so the hosts carry on into the third octet instead of
    // stopping at .255.
    EXPECT_EQ(units[999].address, 0x0A0103F1u);        // 10.1.3.241
    EXPECT_EQ(units[1000].address, units[0].address);  // round-robin

    std::vector<SimUnit> again;
    ASSERT_TRUE(GenerateUnits(g, again, error));
    EXPECT_EQ(FormatUnit(again[1234]), FormatUnit(units[1234]));
    g.seed = 8;
    std::vector<SimUnit> other;
    ASSERT_TRUE(GenerateUnits(g, other, error));
    EXPECT_NE(other[0].mac, units[0].mac);
}

TEST(unitsimGenerate, SubnetsAndTheirLimits) {
    const auto s = ParseSubnet("10.1.2.3/16");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->network, 0x0A010000u);
    for (const char* bad : {"10.1.0.0", "10.1.0.0/", "10.1.0.0/33", "10.1.0/16", "10.1.0.0/1x"}) {
        EXPECT_FALSE(ParseSubnet(bad)) << bad;
    }
    // A /24 offers .10 .. .254; the broadcast address .255 is never a unit's.
    EXPECT_EQ(UsableAddresses(*ParseSubnet("192.168.5.0/24")), 245u);
    // Hosts 0 to 9 and the broadcast address are left out, 11 in all: a /28 has 16 - 11 = 5, and a
    // /29 with its 8 gives 0 rather than wrapping round. A /0 has 4294967296 - 11 = 4294967285,
    // which fits in 32 bits although its full size does not.
    EXPECT_EQ(UsableAddresses(*ParseSubnet("192.168.5.0/28")), 5u);
    EXPECT_EQ(UsableAddresses(*ParseSubnet("192.168.5.0/29")), 0u);
    EXPECT_EQ(UsableAddresses(*ParseSubnet("0.0.0.0/0")), 4294967285u);

    GenerateOptions g;
    g.subnet = *ParseSubnet("192.168.5.0/24");
    g.kindCode = 131;
    // With one address each, 245 units fill the /24 and the last gets host 10 + 244 = 254. One
    // unit more is refused, and the error must state the limit.
    g.count = 245;
    std::vector<SimUnit> units;
    std::string error;
    ASSERT_TRUE(GenerateUnits(g, units, error)) << error;
    EXPECT_EQ(units.back().address, 0xC0A805FEu);
    EXPECT_EQ(units.back().kindCode, 131);
    g.count = 246;
    EXPECT_FALSE(GenerateUnits(g, units, error));
    EXPECT_NE(error.find("245"), std::string::npos) << error;
    g.addresses = 245;  // shared addresses fit again
    EXPECT_TRUE(GenerateUnits(g, units, error)) << error;
}

TEST(unitsimSchedule, DelayJitterRepeatAndOrder) {
    const std::vector<SimUnit> units = {Unit(128), Unit(130), Unit(130, SimFault::kSilent)};
    ReplyTiming timing;
    timing.delayMs = 100;
    timing.jitterMs = 50;
    timing.repeat = 3;
    timing.seed = 42;
    CReplyScheduler s(units, timing);
    // -1 means that no reply is pending, as opposed to 0, which means that one is due already.
    EXPECT_EQ(s.TimeoutMs(0), -1);
    EXPECT_EQ(s.OnRequest(1000, 0, 0x7F000001, 12104), 6u);
    EXPECT_EQ(s.OnRequest(1010, 1, 0x7F000002, 5555), 3u);  // only the 128 unit
    EXPECT_EQ(s.OnRequest(1020, 4, 0x7F000002, 5555), 0u);
    EXPECT_EQ(s.Pending(), 9u);

    // The wait runs from 1000 to the earliest reply. Replies to the first request fall due from
    // 1100 to 1150 and those to the second from 1110 to 1160, so it lies between 100 and 150.
    const int timeout = s.TimeoutMs(1000);
    EXPECT_GE(timeout, 100);
    EXPECT_LE(timeout, 150);
    ScheduledReply r;
    EXPECT_FALSE(s.PopDue(1099, r));
    std::int64_t last = 0;
    std::vector<int> perUnit(3);
    int fromSecond = 0;
    // 2000 is past every due time, so the loop empties the queue. Unit 0 answers both requests
    // with 3 + 3 = 6 copies, unit 1 only the first with 3, and the silent unit none.
    while (s.PopDue(2000, r)) {
        EXPECT_GE(r.dueMs, last);
        last = r.dueMs;
        ++perUnit[r.unit];
        if (r.toAddr == 0x7F000002) {
            ++fromSecond;
            EXPECT_EQ(r.toPort, 5555);
            EXPECT_EQ(r.unit, 0u);
            EXPECT_GE(r.dueMs, 1110);
            EXPECT_LE(r.dueMs, 1160);
        }
    }
    EXPECT_EQ(perUnit, (std::vector<int>{6, 3, 0}));
    EXPECT_EQ(fromSecond, 3);
    EXPECT_EQ(s.TimeoutMs(2000), -1);
}

// The default timing adds no delay, so all six replies are due at 5 and the due time cannot order
// them. A heap keyed on that time alone would not keep equal entries in order; ties must go by
// request first and then by unit.
TEST(unitsimSchedule, SameDueTimeKeepsRequestAndUnitOrder) {
    const std::vector<SimUnit> units = {Unit(128), Unit(130), Unit(131)};
    CReplyScheduler s(units, ReplyTiming{});
    s.OnRequest(5, 0, 1, 1);
    s.OnRequest(5, 0, 2, 2);
    EXPECT_EQ(s.TimeoutMs(10), 0);  // overdue
    ScheduledReply r;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
    while (s.PopDue(5, r)) {
        order.emplace_back(r.toAddr, r.unit);
    }
    EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                         {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}));
}

TEST(unitsimArgs, UnitsFromEverySourceAndTheGlobalFault) {
    const std::string file = ::testing::TempDir() + "unitsim-units.txt";
    {
        // The scope closes the stream, so the text has been written out before the parser opens
        // the file.
        std::ofstream out(file);
        out << "# spare\n130,0012AB34CD57,1.40,10.1.0.6,short15\n";
    }
    SimConfig config;
    const ParseOutcome o = Parse(
        {"--port",           "4000",        "--unit",          "128,0012AB34CD56,0x0137,10.1.0.5",
         "--units",          file,          "--generate",      "2",
         "--subnet",         "10.2.0.0/16", "--generate-kind", "130",
         "--delay",          "5",           "--jitter",        "7",
         "--repeat",         "2",           "--seed",          "9",
         "--fault",          "bad-magic",   "--log",           "-",
         "--count-requests", "/tmp/n",      "--print-units"},
        config);
    // Removed before the assertion below, which would leave the function on failure.
    std::remove(file.c_str());
    ASSERT_TRUE(o.run) << o.err;
    EXPECT_EQ(config.port, 4000);
    // One unit comes from --unit, one from the file and two from --generate, in that order. The
    // global fault replaces a unit's own: the file says short15 and the unit ends up with
    // bad-magic. The second generated unit gets host 11, hence 10.2.0.11.
    ASSERT_EQ(config.units.size(), 4u);
    EXPECT_EQ(FormatUnit(config.units[0]), "128,0012AB34CD56,0x0137,10.1.0.5,bad-magic");
    EXPECT_EQ(FormatUnit(config.units[1]), "130,0012AB34CD57,0x0140,10.1.0.6,bad-magic");
    EXPECT_EQ(config.units[3].address, 0x0A02000Bu);
    EXPECT_EQ(config.units[3].kindCode, 130);
    EXPECT_EQ(config.timing.delayMs, 5);
    EXPECT_EQ(config.timing.jitterMs, 7);
    EXPECT_EQ(config.timing.repeat, 2);
    EXPECT_EQ(config.timing.seed, 9u);
    EXPECT_EQ(config.logPath, "-");
    EXPECT_EQ(config.countPath, "/tmp/n");
    EXPECT_EQ(config.print, PrintMode::kText);

    SimConfig defaults;
    ASSERT_TRUE(Parse({}, defaults).run);
    EXPECT_EQ(defaults.port, discovery::kUnitPort);
    EXPECT_TRUE(defaults.units.empty());
    EXPECT_EQ(defaults.timing.repeat, 1);
}

TEST(unitsimArgs, BadArgumentsExitWithStatus2) {
    // Some values are bad alone, others only in combination: --generate and --subnet need each
    // other, 300 units exceed the 245 addresses of a /24, and the two print options exclude each
    // other. Each list needs at least one string, because args[0] labels a failure.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "0"},
        {"--port", "65536"},
        {"--port", "x"},
        {"--unit", "128,0012AB34CD56,0x0137"},
        {"--unit", "128,0012AB34CD56,0x0137,10.1.0.5", "extra"},
        {"--units", "/nonexistent/units.txt"},
        {"--units", "/"},
        {"--generate", "3"},
        {"--subnet", "10.1.0.0/16"},
        {"--generate", "3", "--subnet", "10.1.0.0"},
        {"--generate", "300", "--subnet", "10.1.0.0/24"},
        {"--generate", "0", "--subnet", "10.1.0.0/16"},
        {"--generate", "3", "--subnet", "10.1.0.0/16", "--generate-kind", "127"},
        {"--generate", "3", "--subnet", "10.1.0.0/16", "--addresses", "0"},
        {"--fault", "loud"},
        {"--delay", "-1"},
        {"--jitter", "600001"},
        {"--repeat", "0"},
        {"--print-units", "--print-units-json"},
        {"--no-such-option"},
    };
    for (const auto& args : cases) {
        SimConfig config;
        const ParseOutcome o = Parse(args, config);
        EXPECT_FALSE(o.run) << args[0];
        EXPECT_EQ(o.exitCode, kExitBadArgument) << args[0];
        EXPECT_NE(o.err.find("--help"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.rfind("tarvo-unitsim: ", 0), 0u) << o.err;
    }
    SimConfig config;
    // Help and version also keep the simulator from running, but with status 0 and their text in
    // out instead of err.
    const ParseOutcome help = Parse({"--help"}, config);
    EXPECT_FALSE(help.run);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--generate-kind"), std::string::npos);
    EXPECT_TRUE(help.err.empty());

    const ParseOutcome version = Parse({"--version"}, config);
    EXPECT_FALSE(version.run);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tarvo-unitsim " TARVO_VERSION "\n");
    EXPECT_TRUE(version.err.empty());
}

// The link 10.1.0.0/24 on interface 2 (units added as /32 beside the link's
// own address), a wider 10.2.0.0/16 on interface 3, and 10.1.0.9/24 on
// interface 4, whose network has the same numbers as interface 2's.
TEST(unitsimReach, WhatReachesAUnit) {
    const std::vector<AddrEntry> table = {
        {0x0A010002, 0xFFFFFF00, 2}, {0x0A01000A, 0xFFFFFFFF, 2}, {0x0A01000B, 0xFFFFFFFF, 2},
        {0x0A020002, 0xFFFF0000, 3}, {0x0A020105, 0xFFFFFFFF, 3}, {0x0A010009, 0xFFFFFF00, 4},
    };
    const CReachTable reachTable(table.data(), static_cast<std::int32_t>(table.size()));
    const auto reach = [&](std::uint32_t address) { return reachTable.ReachOf(address); };
    const UnitReach u10 = reach(0x0A01000A);
    EXPECT_EQ(u10.broadcast, 0x0A0100FFu);
    EXPECT_EQ(u10.ifIndex, 2u);
    EXPECT_EQ(reach(0x0A020105).broadcast, 0x0A02FFFFu);
    EXPECT_EQ(reach(0x0A010002).broadcast, 0x0A0100FFu);
    const UnitReach nowhere = reach(0xC0000201);
    EXPECT_EQ(nowhere.ifIndex, 0u);

    struct Case {
        const char* what;
        UnitReach unit;
        std::uint32_t toAddr;
        std::uint32_t ifIndex;
        bool hears;
    };
    // A unit hears its own address on whichever link it arrives, but a broadcast only on its own
    // interface, and then only the limited one or exactly its network's. In the last case both
    // indexes are 0 and the answer is still no, because 0 stands for no interface and must not
    // count as a match.
    const Case cases[] = {
        {"its own address", u10, 0x0A01000A, 2, true},
        {"its own address, come in on another link", u10, 0x0A01000A, 3, true},
        {"another unit's address", u10, 0x0A01000B, 2, false},
        {"its network's broadcast", u10, 0x0A0100FF, 2, true},
        {"its network's broadcast on another link", u10, 0x0A0100FF, 4, false},
        {"the limited broadcast", u10, 0xFFFFFFFF, 2, true},
        {"the limited broadcast on another link", u10, 0xFFFFFFFF, 3, false},
        {"another network's broadcast", u10, 0x0A02FFFF, 2, false},
        {"a wider broadcast than its network's", u10, 0x0A01FFFF, 2, false},
        {"its own address, on no interface", nowhere, 0xC0000201, 0, true},
        {"the limited broadcast, on no interface", nowhere, 0xFFFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitHears(c.unit, c.toAddr, c.ifIndex), c.hears) << c.what;
    }
}

TEST(unitsimReach, OnlyReachedUnitsAreScheduled) {
    const std::vector<SimUnit> units = {Unit(128), Unit(130), Unit(130)};
    CReplyScheduler s(units, ReplyTiming{});
    // One entry per unit, in the order of units: its address, its broadcast and its interface. The
    // requests below also carry the address they were sent to and the interface they came in on,
    // and only units that hear that pair are scheduled.
    s.SetReach(
        {{0x0A01000A, 0x0A0100FF, 2}, {0x0A01000B, 0x0A0100FF, 2}, {0x0A02000A, 0x0A0200FF, 3}});
    EXPECT_EQ(s.OnRequest(0, 0, 1, 1, {0x0A0100FF, 2}), 2u);
    EXPECT_EQ(s.OnRequest(0, 0, 1, 1, {0x0A02000A, 2}), 1u);
    EXPECT_EQ(s.OnRequest(0, 0, 1, 1, {0xFFFFFFFF, 3}), 1u);
    EXPECT_EQ(s.OnRequest(0, 1, 1, 1, {0xFFFFFFFF, 3}), 0u);  // the unit there is no 128
    EXPECT_EQ(s.OnRequest(0, 0, 1, 1, {0x0A0300FF, 2}), 0u);
    EXPECT_EQ(s.Pending(), 4u);
}

}  // namespace
