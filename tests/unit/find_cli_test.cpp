#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli/FindCli.h"
#include "cli/FindExpect.h"
#include "cli/FindOutput.h"
#include "cli/FindSearch.h"
#include "discovery/ResultRows.h"

using findcli::OutputFormat;

namespace {

// Holds the options when parsing succeeds, or the exit status when the command should end at once,
// together with what was written to each stream.
struct Parsed {
    std::variant<findcli::FindOptions, int> result;
    std::string out;
    std::string err;
};

// Takes the arguments by value because the program name has to be put in front, as in a real argv.
// The parser runs before the streams are read, so both strings hold everything it wrote.
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tarvo-find");
    std::ostringstream out;
    std::ostringstream err;
    auto result = findcli::ParseFindArgs(static_cast<int>(args.size()), args.data(), out, err);
    return {result, out.str(), err.str()};
}

// The second row has no URL, which shows how each format writes an empty value. Its address is set
// all the same, and the ip column is made from that, not from the URL.
std::vector<discovery::ResultRow> TwoRows() {
    discovery::ResultRow a;
    a.model = "TARVO-57L";
    a.mac = "0012AB34CD56";
    a.url = "http://192.168.1.20/ek2km/login?guid=ON";
    a.firmware = "1.37";
    a.address = 0xC0A80114;
    a.kind = kKind57L;
    discovery::ResultRow b;
    b.model = "TARVO-G20A";
    b.mac = "001122334455";
    b.firmware = "1.36";
    b.address = 0x0A000005;
    b.kind = kKindG20A;
    return {a, b};
}

std::string Written(const std::vector<discovery::ResultRow>& rows, OutputFormat format) {
    std::ostringstream out;
    findcli::WriteRows(out, rows, format);
    return out.str();
}

}  // namespace

// An accepted command line writes nothing; a refused one gives status 2 and a message on standard
// error only.
TEST(FindArgs, FormatsAndUsageErrors) {
    struct Case {
        std::vector<const char*> args;
        int status;  // -1: parsed
        OutputFormat format;
    };
    // Conflicts are refused in either order. --quiet and --timeout need a mode that uses them:
    // --fast takes both, and the rows also show --quiet with --watch and --timeout with --expect.
    // --mac, --ignore-new and the thresholds need --expect, and --gone-after needs --watch.
    // --expect and --watch go together only with --metrics, and then without --mac or
    // --ignore-new. The shortest watch accepted here is 2. The empty format in refused rows is not
    // compared.
    const Case cases[] = {
        {{}, -1, OutputFormat::kTable},
        {{"--json"}, -1, OutputFormat::kJson},
        {{"--csv"}, -1, OutputFormat::kCsv},
        {{"--json", "--csv"}, 2, {}},
        {{"--csv", "--json"}, 2, {}},
        {{"--table"}, 2, {}},
        {{"eth0"}, 2, {}},
        {{"--quiet", "300"}, 2, {}},
        {{"--timeout", "5"}, 2, {}},
        {{"--fast", "--quiet", "10"}, 2, {}},
        {{"--fast", "--timeout", "0"}, 2, {}},
        {{"--fast", "--quiet", "x"}, 2, {}},
        {{"--stream"}, -1, OutputFormat::kTable},
        {{"--stream", "--json"}, 2, {}},
        {{"--json", "--stream"}, 2, {}},
        {{"--stream", "--csv"}, 2, {}},
        {{"--watch", "2"}, -1, OutputFormat::kTable},
        {{"--watch", "1"}, 2, {}},
        {{"--watch", "5", "--stream", "--quiet", "300", "--gone-after", "1"},
         -1,
         OutputFormat::kTable},
        {{"--watch", "5", "--json"}, 2, {}},
        {{"--watch", "5", "--csv"}, 2, {}},
        {{"--watch", "5", "--stats", "s.json"}, 2, {}},
        {{"--watch", "5", "--gone-after", "0"}, 2, {}},
        {{"--gone-after", "2"}, 2, {}},
        {{"--metrics", "units.prom"}, -1, OutputFormat::kTable},
        {{"--metrics", ""}, 2, {}},
        {{"--expect", "units.json", "--fast"}, -1, OutputFormat::kTable},
        {{"--expect", "units.json", "--json"}, 2, {}},
        {{"--expect", "units.json", "--watch", "5"}, 2, {}},
        {{"--expect", "units.json", "--watch", "5", "--metrics", "units.prom"},
         -1,
         OutputFormat::kTable},
        {{"--expect", "units.json", "--watch", "5", "--metrics", "u.prom", "--mac", "0012AB34CD56"},
         2,
         {}},
        {{"--expect", "units.json", "--watch", "5", "--metrics", "u.prom", "--ignore-new"}, 2, {}},
        {{"--expect", "units.json", "--metrics", "units.prom"}, 2, {}},
        {{"--expect", "units.json", "--timeout", "5"}, -1, OutputFormat::kTable},
        {{"--expect", "units.json", "-w", "0", "-c", "10%", "--mac", "0012ab34cd56", "--mac",
          "0012AB34CD57", "--ignore-new"},
         -1,
         OutputFormat::kTable},
        {{"--expect", "units.json", "--mac", "0012AB34CD5"}, 2, {}},
        {{"--expect", "units.json", "--critical", "5:1"}, 2, {}},
        {{"--expect", "units.json", "--warning", "ten"}, 2, {}},
        {{"--mac", "0012AB34CD56"}, 2, {}},
        {{"--fast", "-c", "1"}, 2, {}},
        {{"--ignore-new"}, 2, {}},
        {{"--target", "10.9.0.0/16", "--interface", "eth0"}, -1, OutputFormat::kTable},
        {{"--target", "10.9.0"}, 2, {}},
        {{"--target", "10.9.0.0/33"}, 2, {}},
        {{"--target", "10.9.0.0/0"}, 2, {}},
        {{"--target", "10.9.0.0/"}, 2, {}},
        {{"--target"}, 2, {}},
        {{"--interface"}, 2, {}},
    };
    for (const Case& c : cases) {
        const Parsed p = Parse(c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        if (c.status < 0) {
            // Checked with ASSERT because std::get throws when the variant holds the other
            // alternative.
            ASSERT_TRUE(std::holds_alternative<findcli::FindOptions>(p.result)) << label;
            EXPECT_EQ(std::get<findcli::FindOptions>(p.result).format, c.format) << label;
            EXPECT_EQ(p.out + p.err, "") << label;
        } else {
            ASSERT_TRUE(std::holds_alternative<int>(p.result)) << label;
            EXPECT_EQ(std::get<int>(p.result), c.status) << label;
            EXPECT_EQ(p.out, "") << label;
            // Searching backwards from position 0 finds the text only at the very start, so this
            // tests the prefix.
            EXPECT_EQ(p.err.rfind("tarvo-find: ", 0), 0u) << p.err;
        }
    }
}

TEST(FindArgs, QuickSearchSettings) {
    const Parsed defaults = Parse({"--fast"});
    ASSERT_TRUE(std::holds_alternative<findcli::FindOptions>(defaults.result));
    // This refers into the parsed result, which is why that result has a name and outlives the
    // checks.
    const auto& d = std::get<findcli::FindOptions>(defaults.result);
    EXPECT_TRUE(d.fast);
    EXPECT_EQ(d.quietMs, 0);  // the answers' own quiet time
    EXPECT_EQ(d.timeoutS, 30);
    const Parsed set = Parse({"--fast", "--quiet", "250", "--timeout", "4", "--json"});
    ASSERT_TRUE(std::holds_alternative<findcli::FindOptions>(set.result));
    const auto& o = std::get<findcli::FindOptions>(set.result);
    EXPECT_EQ(o.quietMs, 250);
    EXPECT_EQ(o.timeoutS, 4);
    EXPECT_EQ(o.format, OutputFormat::kJson);
    EXPECT_FALSE(std::get<findcli::FindOptions>(Parse({}).result).fast);
}

TEST(FindArgs, TargetsAreAnAddressOrASubnetsDirectedBroadcast) {
    struct Case {
        const char* text;
        std::uint32_t destination;  // 0: refused
    };
    const Case cases[] = {
        {"10.9.0.5", 0x0A090005},
        {"10.9.0.5/32", 0x0A090005},
        {"10.9.0.0/24", 0x0A0900FF},
        {"10.9.3.7/16", 0x0A09FFFF},
        {"10.9.0.4/31", 0x0A090005},
        {"10.0.0.0/1", 0x7FFFFFFF},
        {"10.9.0.0/24 ", 0},
        {"10.9.0.0/-1", 0},
        {"10.9.0.0/024", 0},
        {"10.9.0.0/8/8", 0},
        {"host.example", 0},
        {"", 0},
        // Nowhere to send to, or the limited broadcast, which no router passes on.
        {"0.0.0.0", 0},
        {"0.0.0.0/8", 0},
        {"0.0.0.1/31", 0},
        {"255.255.255.255", 0},
        {"255.255.255.255/32", 0},
        {"255.0.0.0/8", 0},
        {"192.168.1.1/1", 0},
        {"255.255.255.254/31", 0},
        {"128.0.0.0/2", 0xBFFFFFFF},
    };
    for (const Case& c : cases) {
        const auto target = findcli::ParseTarget(c.text);
        if (c.destination == 0) {
            EXPECT_FALSE(target) << c.text;
        } else {
            ASSERT_TRUE(target) << c.text;
            EXPECT_EQ(discovery::DirectedBroadcast(*target), c.destination) << c.text;
        }
    }
    // Both options may be repeated; the values add up in the order given and a later one does not
    // replace an earlier one.
    const Parsed p = Parse({"--target", "10.9.0.0/16", "--target", "192.168.7.20", "--interface",
                            "eth1", "--interface", "br0"});
    ASSERT_TRUE(std::holds_alternative<findcli::FindOptions>(p.result)) << p.err;
    const auto& o = std::get<findcli::FindOptions>(p.result);
    ASSERT_EQ(o.targets.size(), 2u);
    EXPECT_EQ(discovery::DirectedBroadcast(o.targets[1]), 0xC0A80714u);
    EXPECT_EQ(o.interfaces, (std::vector<std::string>{"eth1", "br0"}));
}

TEST(FindArgs, RefusedTargetsSayWhy) {
    for (const char* text : {"0.0.0.0", "255.255.255.255", "172.16.0.1/1"}) {
        const Parsed p = Parse({"--target", text});
        ASSERT_TRUE(std::holds_alternative<int>(p.result)) << text;
        EXPECT_EQ(std::get<int>(p.result), 2) << text;
        EXPECT_NE(p.err.find(text), std::string::npos) << p.err;
        EXPECT_NE(p.err.find(text[0] == '0' ? "0.0.0.0" : "limited broadcast"), std::string::npos)
            << p.err;
    }
}

// Which entries a search sends to, from a table with an alias address on
// eth1 and the loopback interface among the system's rows.
TEST(FindDestinations, NamesLabelsLoopbackAndTargets) {
    // The first two entries share interface index 1, so the index alone cannot separate them; only
    // the address label "eth1:1" can.
    const AddrEntry eth1{0x0A000001, 0xFFFFFF00, 1};
    const AddrEntry eth1Alias{0x0A000109, 0xFFFFFF00, 1};
    const AddrEntry eth2{0xC0A80105, 0xFFFFFF00, 2};
    // A second address in eth2's subnet: its broadcast address is asked once.
    const AddrEntry eth2Second{0xC0A80107, 0xFFFFFF00, 2};
    // Loopback is put only into the raw list, not into the table a search may use. That lets a
    // request for "lo" be told apart from a name that does not exist.
    const AddrEntry lo{0x7F000001, 0xFF000000, 9};
    const std::vector<AddrEntry> table{eth1, eth1Alias, eth2, eth2Second};
    std::vector<AddrEntry> raw = table;
    raw.insert(raw.begin(), lo);
    // A full mask makes the destination the address itself.
    const auto host = [](std::uint32_t a) { return AddrEntry{a, 0xFFFFFFFF, 0}; };
    struct Case {
        std::vector<std::string> interfaces;
        std::vector<AddrEntry> targets;
        std::vector<std::uint32_t> destinations;  // empty: refused
        bool loopback = false;
    };
    const Case cases[] = {
        {{}, {}, {0x0A0000FF, 0x0A0001FF, 0xC0A801FF}},
        {{"eth1"}, {}, {0x0A0000FF, 0x0A0001FF}},
        {{"eth1:1"}, {}, {0x0A0001FF}},
        {{"eth2", "eth1:1"}, {}, {0x0A0001FF, 0xC0A801FF}},
        {{"lo"}, {}, {}, true},
        {{"wlan0"}, {}, {}, false},
        // A target asked twice, or already asked by an interface, is asked once.
        {{}, {host(0x0A090005), host(0x0A090005)}, {0x0A090005}},
        {{},
         {AddrEntry{0x0A090000, 0xFFFF0000, 0}, AddrEntry{0x0A09FF00, 0xFFFF0000, 0}},
         {0x0A09FFFF}},
        {{"eth2"}, {AddrEntry{0xC0A80100, 0xFFFFFF00, 0}}, {0xC0A801FF}},
        // A /31 has no broadcast address: each of its two is asked.
        {{}, {AddrEntry{0x0A090004, 0xFFFFFFFE, 0}}, {0x0A090004, 0x0A090005}},
        {{}, {AddrEntry{0x0A090004, 0xFFFFFFFE, 0}, host(0x0A090005)}, {0x0A090004, 0x0A090005}},
    };
    for (const Case& c : cases) {
        findcli::SearchConfig config;
        config.interfaces = c.interfaces;
        config.targets = c.targets;
        // Index 9 belongs to the loopback entry above; the others become "eth1" and "eth2". The
        // two must be kept in step.
        config.interfaceName = [](std::uint32_t index) {
            return index == 9 ? std::string("lo") : "eth" + std::to_string(index);
        };
        // An empty label means the address has no name of its own and goes by its interface's.
        config.addressLabel = [](std::uint32_t address) {
            return address == 0x0A000109 ? std::string("eth1:1") : std::string();
        };
        std::vector<AddrEntry> chosen;
        findcli::SearchOutcome outcome;
        const bool ok = findcli::ChooseDestinations(config, table, raw, chosen, outcome);
        const std::string label = (c.interfaces.empty() ? "-" : c.interfaces.front()) + " / " +
                                  std::to_string(c.targets.size()) + " targets";
        // Stops the test on a mismatch, since the branch below reads the last requested interface
        // and would have none to read in a case that names only targets.
        ASSERT_EQ(ok, !c.destinations.empty()) << label;
        if (!ok) {
            EXPECT_EQ(outcome.unknownInterface, c.interfaces.back()) << label;
            EXPECT_EQ(outcome.unknownIsLoopback, c.loopback) << label;
            // The names offered to the user leave out loopback and list "eth2" once although it
            // has two addresses.
            EXPECT_EQ(outcome.interfaceNames, (std::vector<std::string>{"eth1", "eth1:1", "eth2"}))
                << label;
            continue;
        }
        std::vector<std::uint32_t> got;
        for (const AddrEntry& e : chosen) {
            got.push_back(discovery::DirectedBroadcast(e));
        }
        EXPECT_EQ(got, c.destinations) << label;
    }
}

// Text the user asked for is a success: status 0 and standard output, unlike usage errors.
TEST(FindArgs, HelpAndVersionGoToStandardOutput) {
    const Parsed help = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<int>(help.result));
    EXPECT_EQ(std::get<int>(help.result), 0);
    EXPECT_NE(help.out.find("Usage: tarvo-find"), std::string::npos);
    // Besides option names, the list holds phrases from the explanations and the exit statuses, so
    // dropping those paragraphs from the help fails too.
    for (const char* option :
         {"--json", "--csv", "--version", "--stream", "--target", "--interface", "can miss",
          "--watch", "--gone-after", "--metrics", "--expect", "1 WARNING", "3 UNKNOWN"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");

    const Parsed version = Parse({"--version"});
    ASSERT_TRUE(std::holds_alternative<int>(version.result));
    EXPECT_EQ(std::get<int>(version.result), 0);
    EXPECT_EQ(version.out.rfind("tarvo-find ", 0), 0u) << version.out;
}

// Each column is as wide as its longest cell or heading, plus two spaces: "TARVO-G20A" has 10
// characters, so the MAC starts at column 12, counting from 0. The missing URL is filled with
// spaces to keep the firmware in line, and the last column has no trailing spaces. With no rows
// even the headings are left out.
TEST(FindOutput, TableAlignsColumnsUnderTheHeadings) {
    EXPECT_EQ(Written(TwoRows(), OutputFormat::kTable),
              "Model       MAC address   Local URL                                Firmware Ver.\n"
              "TARVO-57L   0012AB34CD56  http://192.168.1.20/ek2km/login?guid=ON  1.37\n"
              "TARVO-G20A  001122334455                                           1.36\n");
    EXPECT_EQ(Written({}, OutputFormat::kTable), "");
}

TEST(FindOutput, JsonIsOneArrayOfStringObjects) {
    const std::string text = Written(TwoRows(), OutputFormat::kJson);
    // The ordered type keeps the keys as written. The plain one sorts them by name, and then
    // neither the dump below nor the key order could be compared.
    const auto json = nlohmann::ordered_json::parse(text);
    // Written a row at a time, in the bytes of the whole array's own dump.
    EXPECT_EQ(text, json.dump(2) + "\n");
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 2u);
    const std::vector<std::string> keys = {"model", "mac", "ip", "url", "firmware"};
    for (const auto& object : json) {
        std::vector<std::string> seen;
        for (const auto& [key, value] : object.items()) {
            seen.push_back(key);
            EXPECT_TRUE(value.is_string()) << key;
        }
        EXPECT_EQ(seen, keys);
    }
    EXPECT_EQ(json[0]["ip"], "192.168.1.20");
    EXPECT_EQ(json[0]["url"], "http://192.168.1.20/ek2km/login?guid=ON");
    EXPECT_EQ(json[1]["model"], "TARVO-G20A");
    EXPECT_EQ(json[1]["mac"], "001122334455");
    EXPECT_EQ(json[1]["ip"], "10.0.0.5");
    EXPECT_EQ(json[1]["url"], "");
    EXPECT_EQ(json[1]["firmware"], "1.36");
    // No rows still give a valid JSON document, so a reading program needs no special case.
    EXPECT_EQ(Written({}, OutputFormat::kJson), "[]\n");
}

// Ties the two JSON outputs together: a field added to one but not to the other fails here.
TEST(FindOutput, StreamLinesAreTheArraysObjectsOneALine) {
    const auto rows = TwoRows();
    const auto array = nlohmann::ordered_json::parse(Written(rows, OutputFormat::kJson));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string line = findcli::FormatJsonLine(rows[i]);
        // The first newline must also be the last character, since readers split the stream at
        // line ends.
        ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_EQ(nlohmann::ordered_json::parse(line), array[i]) << line;
    }
    // The closing line carries the number of units and has no "mac" key, which is how a reader
    // tells it from a unit's line.
    const auto end = nlohmann::json::parse(findcli::FormatStreamEnd(2));
    EXPECT_EQ(end, nlohmann::json({{"done", true}, {"units", 2}}));
    EXPECT_FALSE(end.contains("mac"));
}

// An empty URL leaves two commas side by side, so the number of fields stays the same. Unlike the
// table, CSV keeps its header when there are no rows.
TEST(FindOutput, CsvHeaderThenOneLinePerRow) {
    EXPECT_EQ(Written(TwoRows(), OutputFormat::kCsv),
              "model,mac,ip,url,firmware\n"
              "TARVO-57L,0012AB34CD56,192.168.1.20,http://192.168.1.20/ek2km/login?guid=ON,1.37\n"
              "TARVO-G20A,001122334455,10.0.0.5,,1.36\n");
    EXPECT_EQ(Written({}, OutputFormat::kCsv), "model,mac,ip,url,firmware\n");
}

// A check that cannot be made tells so the plugin's way, on its status line
// with status 3, before any search: a wrong option, an inventory that cannot
// be read.
TEST(FindExpect, WhatCannotBeCheckedIsUnknown) {
    struct Case {
        std::vector<const char*> args;
        std::string line;
    };
    // The first two cases fail on their options, before the inventory matters. The third has valid
    // options and fails on opening the file, and its line ends with the system's own error text.
    const Case cases[] = {
        {{"--expect", "units.json", "--json"},
         "TARVO UNKNOWN - tarvo-find: --expect and --json cannot be used together\n"},
        {{"--expect=units.json", "--bogus"},
         "TARVO UNKNOWN - tarvo-find: The following argument was not expected: --bogus\n"},
        {{"--expect", "/nonexistent/units.json"},
         "TARVO UNKNOWN - cannot read the inventory /nonexistent/units.json: No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "tarvo-find");
        std::ostringstream out;
        std::ostringstream err;
        findcli::FindEnvironment env;
        // Should a search start after all and ask whether it was interrupted, this records the
        // failure and answers yes.
        env.search.interrupted = [] {
            ADD_FAILURE() << "a search ran";
            return true;
        };
        EXPECT_EQ(findcli::RunFind(static_cast<int>(args.size()), args.data(), out, err, env),
                  findcli::kPluginUnknown)
            << c.line;
        // The whole of standard output is compared, so nothing may come before or after the status
        // line.
        EXPECT_EQ(out.str(), c.line);
    }
}
