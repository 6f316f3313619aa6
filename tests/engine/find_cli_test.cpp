// tarvo-find's search over real sockets on loopback: what ends it, and what it lists.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "cli/FindCli.h"
#include "cli/FindExpect.h"
#include "cli/FindSearch.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"
#include "platform/Clock.h"
#include "support/FindOnLoopback.h"
#include "support/Loopback.h"

using findcli::SearchEnd;
using findcli::SearchOutcome;

namespace {

constexpr std::uint64_t kMacA = testsupport::kChattyMac;
constexpr std::uint64_t kMacB = 0x00BB00000002;

using testsupport::ChattyUnits;
using testsupport::FindRun;
using testsupport::LoopbackAddrTable;
using testsupport::LoopbackConfig;
using testsupport::RunFindOnLoopback;

}  // namespace

TEST(FindSearch, BudgetEndsASearchThatAUnitKeepsOpen) {
    // Two addresses in one subnet: its broadcast address is asked once, and
    // the budget is one interface's.
    LoopbackAddrTable table(2);
    testsupport::LoopbackUnits silent;
    findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
    config.tickMs = 10;
    ChattyUnits units(config.localPort,
                      {discovery::BuildReply(discovery::kCode57L, 0x0100, kMacA)});

    const SearchOutcome outcome = findcli::RunSearch(config);
    EXPECT_EQ(outcome.end, SearchEnd::kBudgetRanOut);
    EXPECT_EQ(outcome.destinations, 1);
    EXPECT_EQ(outcome.tickLimit, 28);
    EXPECT_GE(outcome.records, 1);
    ASSERT_EQ(outcome.units.size(), 1u);
    EXPECT_EQ(outcome.units[0].mac, kMacA);
}

TEST(FindSearch, InterruptListsWhatWasFound) {
    LoopbackAddrTable table(1);
    testsupport::LoopbackUnits silent;
    findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
    config.tickMs = 5;
    config.pollMs = 5;
    config.ticksPerInterface = 1'000'000;  // only the interrupt can end this search
    int records = 0;
    config.progress = [&records](const findcli::SearchProgress& p) { records = p.records; };
    config.interrupted = [&records] { return records >= 4; };
    ChattyUnits units(config.localPort,
                      {discovery::BuildReply(discovery::kCodeG20A, 0x0136, kMacA),
                       discovery::BuildReply(discovery::kCode57L, 0x0137, kMacB)});

    const SearchOutcome outcome = findcli::RunSearch(config);
    EXPECT_EQ(outcome.end, SearchEnd::kInterrupted);
    ASSERT_EQ(outcome.units.size(), 2u);
    for (const discovery::ResultRow& row : discovery::MakeResultRows(outcome.units)) {
        EXPECT_EQ(row.address, testsupport::kLoopback);
        if (row.kind == kKindG20A) {
            EXPECT_EQ(row.model, "TARVO-G20A");
            EXPECT_EQ(row.mac, discovery::FormatMac(kMacA));
            EXPECT_EQ(row.url, "");  // below 1.37
            EXPECT_EQ(row.firmware, "1.36");
        } else {
            EXPECT_EQ(row.model, "TARVO-57L");
            EXPECT_EQ(row.mac, discovery::FormatMac(kMacB));
            EXPECT_EQ(row.url,
                      "http://127.0.0.1/" + discovery::MakeUrlPath(kMacB) + "/login?guid=ON");
            EXPECT_EQ(row.firmware, "1.37");
        }
    }
}

// Takes the worker's own few seconds: three unanswered windows.
TEST(FindSearch, WorkerEndingEndsTheSearch) {
    LoopbackAddrTable table(1);
    testsupport::LoopbackUnits silent;
    findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
    config.ticksPerInterface = 1'000'000;  // only the worker can end this search

    const SearchOutcome outcome = findcli::RunSearch(config);
    EXPECT_EQ(outcome.end, SearchEnd::kWorkerEnded);
    EXPECT_EQ(outcome.records, 0);
    EXPECT_TRUE(outcome.units.empty());
    EXPECT_TRUE(silent.NextRequest(0));
}

TEST(FindSearch, PortHeldByAnotherProgramRunsNoSearch) {
    LoopbackAddrTable table(1);
    testsupport::LoopbackUnits silent;
    findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
    config.portWaitMs = 0;
    platform::UdpSocket holder;
    ASSERT_TRUE(holder.Open(0, config.localPort));

    const SearchOutcome outcome = findcli::RunSearch(config);
    EXPECT_EQ(outcome.end, SearchEnd::kNotBound);
    EXPECT_TRUE(outcome.addressInUse);
    EXPECT_TRUE(outcome.units.empty());
    EXPECT_FALSE(silent.NextRequest(200));
}

// Each unit reaches the caller once, as its first reply comes, in both
// searches, and the rows streamed are the rows listed at the end.
TEST(FindSearch, NewUnitsAreHandedOverOnceEachAsTheyCome) {
    for (const bool quick : {true, false}) {
        LoopbackAddrTable table(1);
        testsupport::LoopbackUnits silent;
        findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
        config.quick = quick;
        config.tickMs = 10;  // the desktop search's budget: 0.28 s
        // Written on the worker thread, read here after the search has stopped it.
        std::vector<discovery::ResultRow> streamed;
        config.newUnit = [&streamed](const discovery::ResultRow& row) { streamed.push_back(row); };
        ChattyUnits units(config.localPort,
                          {discovery::BuildReply(discovery::kCode57L, 0x0137, kMacA),
                           discovery::BuildReply(discovery::kCodeG20A, 0x0137, kMacB)});

        const SearchOutcome outcome = findcli::RunSearch(config);
        EXPECT_GE(outcome.records, 2) << quick;
        const auto rows = discovery::MakeResultRows(outcome.units);
        ASSERT_EQ(streamed.size(), rows.size()) << quick;
        for (std::size_t i = 0; i < streamed.size(); ++i) {
            EXPECT_EQ(streamed[i].mac, rows[i].mac) << quick;
            EXPECT_EQ(streamed[i].model, rows[i].model) << quick;
            EXPECT_EQ(streamed[i].address, rows[i].address) << quick;
        }
    }
}

// Names through a stand-in for the system's: the loopback table's rows are
// interfaces 1 and 2, named eth1 and eth2, both 127.0.0.0/31: one broadcast
// address, asked once however many of them are chosen.
TEST(FindSearch, InterfacesByNameAndTargets) {
    struct Case {
        std::vector<std::string> interfaces;
        std::vector<AddrEntry> targets;
        findcli::SearchEnd end;
        std::int32_t destinations;
    };
    const AddrEntry unit{testsupport::kLoopback, 0xFFFFFFFFu, 0};
    const Case cases[] = {
        {{}, {}, SearchEnd::kWorkerEnded, 1},
        {{"eth2"}, {}, SearchEnd::kWorkerEnded, 1},
        {{"eth2", "eth1"}, {}, SearchEnd::kWorkerEnded, 1},
        {{}, {unit}, SearchEnd::kWorkerEnded, 1},
        {{}, {unit, unit}, SearchEnd::kWorkerEnded, 1},  // a repeated target is asked once
        {{"eth1"}, {unit}, SearchEnd::kWorkerEnded, 1},  // eth1 asks 127.0.0.1 already
        {{"eth1", "wlan0"}, {unit}, SearchEnd::kUnknownInterface, 0},
        {{"lo"}, {}, SearchEnd::kUnknownInterface, 0},
    };
    for (const Case& c : cases) {
        LoopbackAddrTable table(2);
        testsupport::LoopbackUnits units;
        findcli::SearchConfig config = LoopbackConfig(table, units.Port());
        config.quick = true;
        config.quickTiming.quietMs = 100;
        config.interfaces = c.interfaces;
        config.targets = c.targets;
        config.interfaceName = [](std::uint32_t index) { return "eth" + std::to_string(index); };
        const std::string label = std::to_string(c.interfaces.size()) + " names, " +
                                  std::to_string(c.targets.size()) + " targets";
        if (c.end == SearchEnd::kUnknownInterface) {
            const SearchOutcome outcome = findcli::RunSearch(config);
            EXPECT_EQ(outcome.end, c.end) << label;
            EXPECT_EQ(outcome.unknownInterface, c.interfaces.back()) << label;
            EXPECT_EQ(outcome.interfaceNames, (std::vector<std::string>{"eth1", "eth2"}));
            EXPECT_FALSE(units.NextRequest(200)) << label << ": nothing is sent";
            continue;
        }
        const SearchOutcome outcome = findcli::RunSearch(config);
        EXPECT_EQ(outcome.end, SearchEnd::kQuickSearchEnded) << label;
        EXPECT_EQ(outcome.destinations, c.destinations) << label;
        // Every destination is 127.0.0.1: one request each, in each of the two rounds.
        int requests = 0;
        while (units.NextRequest(0)) {
            ++requests;
        }
        EXPECT_EQ(requests, 2 * c.destinations) << label;
    }
}

namespace {

// Standard output on a full disk: every write fails.
class FullBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

// What cannot be written is an error with a status of its own, not a list.
TEST(FindProgram, OutputThatCannotBeWrittenEndsWithStatusFour) {
    FullBuffer full;
    std::ostream out(&full);
    for (const char* format : {"--json", "--csv", "--stream"}) {
        const FindRun run = RunFindOnLoopback({format}, out);
        EXPECT_EQ(run.status, findcli::kExitOutputError) << format << ": " << run.err;
        EXPECT_NE(run.err.find("tarvo-find: cannot write the list"), std::string::npos)
            << format << ": " << run.err;
    }

    // A figures file that cannot be written is found out before the search.
    std::ostringstream listed;
    const std::string missing =
        (std::filesystem::temp_directory_path() / "tarvo-no-such-folder" / "stats.json").string();
    const FindRun run = RunFindOnLoopback({"--stats", missing.c_str()}, listed);
    EXPECT_EQ(run.status, findcli::kExitOutputError) << run.err;
    EXPECT_NE(run.err.find("cannot write the figures to " + missing), std::string::npos) << run.err;
    EXPECT_EQ(listed.str(), "") << "the search ran and listed its units first";
}

// The figures are written at the end only: a run that ends before its search
// leaves an earlier file as it was, and one that cannot write leaves no file.
TEST(FindProgram, FiguresFileIsWrittenOnlyAtTheEnd) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tarvo-stats-" + std::to_string(testsupport::FreeUdpPort()));
    std::filesystem::create_directories(dir);
    const std::string earlier = (dir / "earlier.json").string();
    std::ofstream(earlier) << "{\"units\": 7}\n";
    std::ostringstream out;
    const FindRun usage =
        RunFindOnLoopback({"--stats", earlier.c_str(), "--interface", "nope0"}, out);
    EXPECT_EQ(usage.status, findcli::kExitUsage) << usage.err;
    // Read through a stream closed at once: Windows removes no open file.
    const auto text = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(earlier), "{\"units\": 7}\n");

    const std::string fresh = (dir / "fresh.json").string();
    const FindRun listed = RunFindOnLoopback({"--fast", "--stats", fresh.c_str()}, out);
    EXPECT_EQ(listed.status, findcli::kExitFound) << listed.err;
    EXPECT_NE(text(fresh).find("\"units\": 1"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// Each of the store's limits may be lowered alone, the others keeping the
// store's own; the figures name what they count, and the repeats the store
// had no room for are among them.
TEST(FindProgram, LimitsOneAtATimeAndTheFiguresOfWhatTheyTurnedAway) {
    struct Case {
        const char* label;
        std::function<void(findcli::SearchConfig&)> adjust;
        std::size_t units;
        const char* message;
        bool repeatsDropped;
    };
    const Case cases[] = {
        {"units", [](findcli::SearchConfig& c) { c.maxUnits = 1; }, 1,
         "tarvo-find: unit limit reached: only the first 1 units were kept", false},
        {"records", [](findcli::SearchConfig& c) { c.maxRecords = 2; }, 2, nullptr, true},
        {"per source", [](findcli::SearchConfig& c) { c.maxUnitsPerSource = 1; }, 1,
         "tarvo-find: 127.0.0.1 answered for more than 1 units", false},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        const FindRun run =
            RunFindOnLoopback({"--fast", "--json", "--stats", "-"}, out, false, c.adjust,
                              {discovery::BuildReply(discovery::kCode57L, 0x0137, kMacA),
                               discovery::BuildReply(discovery::kCodeG20A, 0x0137, kMacB)});
        EXPECT_EQ(run.status, findcli::kExitFound) << c.label << ": " << run.err;
        EXPECT_EQ(nlohmann::json::parse(out.str()).size(), c.units) << c.label;
        if (c.message != nullptr) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        }
        const std::string statsLine = run.err.substr(run.err.find("{\"destinations\""));
        const auto stats = nlohmann::ordered_json::parse(statsLine.substr(0, statsLine.find('\n')));
        std::vector<std::string> keys;
        for (const auto& item : stats.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"destinations", "records", "repeats_dropped",
                                                  "units", "last_new_ms", "total_ms"}));
        EXPECT_EQ(stats["destinations"], 1) << c.label;
        EXPECT_EQ(stats["units"], c.units) << c.label;
        EXPECT_EQ(stats["repeats_dropped"].get<int>() > 0, c.repeatsDropped)
            << c.label << statsLine;
        if (c.repeatsDropped) {
            EXPECT_EQ(stats["records"], 2) << c.label;
        }
    }
}

// The metrics file of one search: written through a temporary file that is
// gone afterwards; a folder that cannot take it is found before the search.
TEST(FindProgram, MetricsFileOfOneSearch) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        ("tarvo-metrics-" + std::to_string(testsupport::FreeUdpPort()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "tarvo.prom").string();
    std::ofstream(file) << "earlier\n";
    std::ostringstream out;
    const FindRun run = RunFindOnLoopback({"--fast", "--metrics", file.c_str()}, out);
    EXPECT_EQ(run.status, findcli::kExitFound) << run.err;
    std::string text;
    {
        std::ifstream in(file);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("tarvo_unit_info{mac=\"" + discovery::FormatMac(kMacA) +
                        "\",model=\"TARVO-57L\",ip=\"127.0.0.1\",firmware=\"1.37\"} 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ntarvo_unit_up{mac=\"" + discovery::FormatMac(kMacA) + "\"} 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\ntarvo_search_success 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntarvo_units 1\n"), std::string::npos) << text;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"tarvo.prom"});

    const std::string missing = (dir / "no-such-folder" / "tarvo.prom").string();
    std::ostringstream none;
    const FindRun refused = RunFindOnLoopback({"--metrics", missing.c_str()}, none);
    EXPECT_EQ(refused.status, findcli::kExitOutputError) << refused.err;
    EXPECT_NE(refused.err.find("cannot write the metrics to " + missing), std::string::npos)
        << refused.err;
    EXPECT_EQ(none.str(), "");
    std::filesystem::remove_all(dir);
}

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string EventLine(char sign, const char* model, std::uint64_t mac, const char* firmware,
                      const std::string& change = {}) {
    return std::string(1, sign) + ' ' + model + ' ' + discovery::FormatMac(mac) +
           " 127.0.0.1 http://127.0.0.1/" + discovery::MakeUrlPath(mac) + "/login?guid=ON " +
           firmware + (change.empty() ? "" : " (" + change + ")") + '\n';
}

}  // namespace

// A watch from one socket: units come, one changes its firmware, one misses
// rounds until it is gone and then comes back. Only the changes are printed,
// and the metrics file after each round lists the units present. A unit of the
// inventory that never answers is known at 0 from the first round.
TEST(FindWatch, EventsAndMetricsOfUnitsThatComeChangeAndGo) {
    LoopbackAddrTable table(1);
    testsupport::AnsweringUnits units;
    findcli::SearchConfig search = LoopbackConfig(table, units.Port());
    // Wide enough for a loaded machine's answers on loopback.
    search.quickTiming.quietMs = 300;
    const auto a = discovery::BuildReply(discovery::kCode57L, 0x0201, kMacA);
    const auto b = discovery::BuildReply(discovery::kCodeG20A, 0x0137, kMacB);
    const auto bNewer = discovery::BuildReply(discovery::kCodeG20A, 0x0138, kMacB);
    units.Set({a, b});
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tarvo-watch-" + std::to_string(testsupport::FreeUdpPort()));
    std::filesystem::create_directories(dir);
    findcli::WatchSettings watch;
    watch.intervalMs = 0;
    watch.goneAfter = 2;
    watch.metricsFile = (dir / "tarvo.prom").string();
    watch.rounds = 5;
    constexpr std::uint64_t kMacNeverSeen = 0x0012AB00EE01;
    watch.expected = {kMacNeverSeen};
    std::vector<std::string> metrics;
    watch.afterRound = [&](std::int64_t round) {
        metrics.push_back(ReadAll(watch.metricsFile));
        if (round == 0) {
            units.Set({a, bNewer});
        } else if (round == 1) {
            units.Set({bNewer});
        } else if (round == 3) {
            units.Set({a, bNewer});
        }
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(findcli::RunWatch(watch, search, out, err), findcli::kExitFound) << err.str();
    EXPECT_EQ(out.str(), EventLine('+', "TARVO-57L", kMacA, "2.01") +
                             EventLine('+', "TARVO-G20A", kMacB, "1.37") +
                             EventLine('~', "TARVO-G20A", kMacB, "1.38", "firmware 1.37 -> 1.38") +
                             EventLine('-', "TARVO-57L", kMacA, "2.01") +
                             EventLine('+', "TARVO-57L", kMacA, "2.01"));
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(metrics.size(), 5u);
    const std::string aSeries = "tarvo_unit_up{mac=\"" + discovery::FormatMac(kMacA);
    const std::string neverSeen =
        "tarvo_unit_up{mac=\"" + discovery::FormatMac(kMacNeverSeen) + "\"} 0\n";
    const char* present[] = {"tarvo_units 2", "tarvo_units 2", "tarvo_units 2", "tarvo_units 1",
                             "tarvo_units 2"};
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        EXPECT_NE(metrics[i].find(std::string("\n") + present[i] + "\n"), std::string::npos)
            << i << ": " << metrics[i];
        // Missed once, A is still up; gone, it is known at 0, and its values go.
        EXPECT_NE(metrics[i].find(aSeries + (i != 3 ? "\"} 1\n" : "\"} 0\n")), std::string::npos)
            << i << ": " << metrics[i];
        EXPECT_EQ(metrics[i].find("tarvo_unit_info{mac=\"" + discovery::FormatMac(kMacA)) !=
                      std::string::npos,
                  i != 3)
            << i << ": " << metrics[i];
        EXPECT_NE(metrics[i].find(neverSeen), std::string::npos) << i << ": " << metrics[i];
    }
    EXPECT_NE(metrics[1].find("firmware=\"1.38\"} 1"), std::string::npos) << metrics[1];
    EXPECT_EQ(metrics[1].find("firmware=\"1.37\"} 1"), std::string::npos) << metrics[1];
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary file was left";
    std::filesystem::remove_all(dir);
}

// An interface asked for that goes down asks nothing, rather than ending the
// watch or letting the limited broadcast reach other networks. A round that
// asked nothing says nothing of the units: none goes, and the metrics say the
// search failed. Each change is told once on standard error.
TEST(FindWatch, AnInterfaceThatGoesDownAsksNothingUntilItComesBack) {
    LoopbackAddrTable table(1);
    testsupport::AnsweringUnits units;
    findcli::SearchConfig search = LoopbackConfig(table, units.Port());
    search.quickTiming.quietMs = 300;
    search.interfaces = {"eth1"};
    search.interfaceName = [](std::uint32_t index) { return "eth" + std::to_string(index); };
    search.addressLabel = [](std::uint32_t) { return std::string(); };
    units.Set({discovery::BuildReply(discovery::kCode57L, 0x0201, kMacA)});
    findcli::WatchSettings watch;
    watch.intervalMs = 0;
    watch.goneAfter = 1;
    watch.rounds = 3;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tarvo-down-" + std::to_string(testsupport::FreeUdpPort()));
    std::filesystem::create_directories(dir);
    watch.metricsFile = (dir / "tarvo.prom").string();
    std::vector<int> requests;
    std::vector<std::string> health;
    watch.afterRound = [&](std::int64_t round) {
        requests.push_back(units.Requests());
        const std::string text = ReadAll(watch.metricsFile);
        const std::size_t at = text.find("\ntarvo_search_success ");
        health.push_back(at == std::string::npos ? "none" : text.substr(at + 22, 1));
        EXPECT_NE(text.find("\ntarvo_unit_up{mac=\"" + discovery::FormatMac(kMacA) + "\"} 1\n"),
                  std::string::npos)
            << round << ": " << text;
        table.SetCount(round == 0 ? 0 : 1);
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(findcli::RunWatch(watch, search, out, err), findcli::kExitFound);
    EXPECT_EQ(out.str(), EventLine('+', "TARVO-57L", kMacA, "2.01"));
    EXPECT_EQ(health, (std::vector<std::string>{"1", "0", "1"}));
    std::filesystem::remove_all(dir);
    EXPECT_EQ(err.str(),
              "tarvo-find: no interface asked for carries an IPv4 address now\n"
              "tarvo-find: requests are sent again\n");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1], requests[0]) << "a request went out while the interface was down";
}

// Events or metrics that cannot be written end the watch with status 4, as
// any output does, once the round that could not write them is over.
TEST(FindWatch, WhatCannotBeWrittenEndsTheWatchWithStatusFour) {
    LoopbackAddrTable table(1);
    testsupport::AnsweringUnits units;
    findcli::SearchConfig search = LoopbackConfig(table, units.Port());
    search.quickTiming.quietMs = 100;
    units.Set({discovery::BuildReply(discovery::kCode57L, 0x0201, kMacA)});
    const std::string noFolder =
        (std::filesystem::temp_directory_path() / "tarvo-no-such-folder" / "tarvo.prom").string();
    for (const bool full : {true, false}) {
        FullBuffer fullBuffer;
        std::ostream fullOut(&fullBuffer);
        std::ostringstream fine;
        std::ostream& out = full ? fullOut : fine;
        findcli::WatchSettings watch;
        watch.intervalMs = 0;
        watch.rounds = 3;
        watch.metricsFile = full ? "" : noFolder;
        int rounds = 0;
        watch.afterRound = [&rounds](std::int64_t) { ++rounds; };
        std::ostringstream err;
        EXPECT_EQ(findcli::RunWatch(watch, search, out, err), findcli::kExitOutputError) << full;
        EXPECT_EQ(rounds, 0) << full;
        EXPECT_NE(err.str().find(full ? "tarvo-find: cannot write the events"
                                      : "tarvo-find: cannot write the metrics to " + noFolder),
                  std::string::npos)
            << err.str();
    }
}

// A stop between rounds ends the watch with status 0; one during a search
// cuts it short, and that round prints nothing, as half its answers would
// make units look gone.
TEST(FindWatch, StopEndsTheWatchWithoutHalfARound) {
    LoopbackAddrTable table(1);
    testsupport::AnsweringUnits units;
    findcli::SearchConfig search = LoopbackConfig(table, units.Port());
    search.quickTiming.quietMs = 300;
    units.Set({discovery::BuildReply(discovery::kCode57L, 0x0201, kMacA)});
    std::atomic<int> stopAfterRequests{1'000'000};
    search.interrupted = [&] { return units.Requests() >= stopAfterRequests.load(); };
    findcli::WatchSettings watch;
    watch.intervalMs = 0;
    watch.goneAfter = 1;
    std::int64_t rounds = 0;
    watch.afterRound = [&](std::int64_t round) {
        rounds = round + 1;
        // The unit leaves, and the stop comes once the next search has asked.
        units.Set({});
        stopAfterRequests.store(units.Requests() + 1);
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(findcli::RunWatch(watch, search, out, err), findcli::kExitFound) << err.str();
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(out.str(), EventLine('+', "TARVO-57L", kMacA, "2.01"));

    // Asked to stop before it began: nothing searched, nothing printed.
    std::ostringstream none;
    search.interrupted = [] { return true; };
    watch.afterRound = nullptr;
    const int before = units.Requests();
    EXPECT_EQ(findcli::RunWatch(watch, search, none, err), findcli::kExitFound);
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(units.Requests(), before);
}

// Streamed lines go out while the search runs; a progress line on the same
// terminal would be written into them.
TEST(FindProgram, StreamShowsNoProgressLine) {
    for (const bool stream : {false, true}) {
        std::ostringstream out;
        // The quick search waits up to 1.5 s for a first answer, whatever the load.
        const FindRun run =
            RunFindOnLoopback(stream ? std::vector<const char*>{"--fast", "--stream"}
                                     : std::vector<const char*>{"--fast"},
                              out, true);
        EXPECT_EQ(run.status, findcli::kExitFound) << run.err;
        EXPECT_EQ(run.err.find("Searching TARVO-G20A and TARVO-57L.") != std::string::npos, !stream)
            << run.err;
    }
}

// Monitoring systems run their checks side by side: a check that finds the
// port held by another waits for it and gives its own real status.
TEST(FindProgram, TwoChecksStartedTogetherBothGiveARealStatus) {
    const std::filesystem::path inventory =
        std::filesystem::temp_directory_path() /
        ("tarvo-two-checks-" + std::to_string(::getpid()) + ".json");
    std::ofstream(inventory) << "[{\"mac\": \"00AA00000001\"}]";
    // Arguments are narrow strings; a path's own c_str() is wide on Windows.
    const std::string inventoryArg = inventory.string();
    const std::uint16_t port = testsupport::FreeUdpPort();
    FindRun runs[2];
    std::ostringstream outs[2];
    std::vector<std::thread> checks;
    for (int i = 0; i < 2; ++i) {
        checks.emplace_back([&, i] {
            runs[i] =
                RunFindOnLoopback({"--fast", "--expect", inventoryArg.c_str()}, outs[i], false,
                                  [port](findcli::SearchConfig& c) { c.localPort = port; });
        });
    }
    for (std::thread& check : checks) {
        check.join();
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(runs[i].status, findcli::kPluginOk) << outs[i].str() << runs[i].err;
        EXPECT_EQ(outs[i].str().rfind("TARVO OK - 1 of 1 expected units answered", 0), 0u)
            << outs[i].str();
    }
    std::filesystem::remove(inventory);
}

// Rounds start on a grid from the first start, not an interval after the
// last one ended: each search here lasts at least its quiet time, which a
// schedule timed from a round's end would add to every start.
TEST(FindWatch, RoundsStartOnAFixedGrid) {
    LoopbackAddrTable table(1);
    testsupport::AnsweringUnits units;
    findcli::SearchConfig search = LoopbackConfig(table, units.Port());
    search.quickTiming.quietMs = 300;
    units.Set({discovery::BuildReply(discovery::kCode57L, 0x0201, kMacA)});
    findcli::WatchSettings watch;
    watch.intervalMs = 1000;
    watch.rounds = 4;
    std::vector<std::int64_t> starts;
    watch.roundStarted = [&](std::int64_t) { starts.push_back(platform::SteadyMillis()); };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(findcli::RunWatch(watch, search, out, err), findcli::kExitFound) << err.str();
    ASSERT_EQ(starts.size(), 4u);
    for (std::size_t k = 1; k < starts.size(); ++k) {
        // Late by what a busy machine's wake-up costs, never by a search's
        // length (300 ms or more); a slot skipped on a slow machine is still
        // on the grid.
        const std::int64_t offset = (starts[k] - starts[0]) % watch.intervalMs;
        EXPECT_LT(offset, 250) << "round " << k << " started " << starts[k] - starts[0]
                               << " ms after the first";
        EXPECT_GE(starts[k] - starts[0], static_cast<std::int64_t>(k) * watch.intervalMs);
    }
}

// A check keeps to its --timeout, the wait for the port and the search
// alike, and ends UNKNOWN saying so; --mac names units of the inventory.
TEST(FindProgram, CheckTimeOutAndUnitsByMac) {
    const std::filesystem::path inventory =
        std::filesystem::temp_directory_path() /
        ("tarvo-timeout-" + std::to_string(::getpid()) + ".json");
    std::ofstream(inventory) << "[{\"mac\": \"00AA00000001\"}, {\"mac\": \"00BB00000002\"}]";
    const std::string inventoryArg = inventory.string();
    struct Case {
        std::vector<const char*> args;
        bool holdPort;
        int status;
        std::string line;  // the start of the status line
    };
    const Case cases[] = {
        // The default search outlasts a second: units that keep answering
        // hold its windows open.
        {{"--timeout", "1"}, false, 3, "TARVO UNKNOWN - timed out after 1 s (--timeout)\n"},
        {{"--fast", "--timeout", "1"},
         true,
         3,
         "TARVO UNKNOWN - cannot bind UDP port PORT: another program is using it (waited 1 s)\n"},
        {{"--fast", "--mac", "00aa00000001"},
         false,
         0,
         "TARVO OK - 1 of 1 expected units answered | expected=1;;;0 found=1;;;0 "
         "missing=0;;0;0 new=0;;;0 changed=0;;;0 time="},
        {{"--fast", "--mac", "00CC00000003"},
         false,
         3,
         "TARVO UNKNOWN - --mac 00CC00000003 is not in the inventory " + inventory.string() + "\n"},
        {{"--fast", "-w", "0", "-c", "60%"},
         false,
         1,
         "TARVO WARNING - 1 of 2 expected units answered; missing 00BB00000002 | expected=2;;;0 "
         "found=1;;;0 missing=1;0;;0 new=0;;;0 changed=0;;;0 time="},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), {"--expect", inventoryArg.c_str()});
        std::uint16_t port = 0;
        std::unique_ptr<platform::UdpSocket> holder;
        std::ostringstream out;
        const FindRun run = RunFindOnLoopback(args, out, false, [&](findcli::SearchConfig& config) {
            config.tickMs = 250;
            port = config.localPort;
            if (c.holdPort) {
                holder = std::make_unique<platform::UdpSocket>();
                ASSERT_TRUE(holder->Open(0, config.localPort));
            }
        });
        std::string line = c.line;
        if (const std::size_t at = line.find("PORT"); at != std::string::npos) {
            line.replace(at, 4, std::to_string(port));
        }
        EXPECT_EQ(run.status, c.status) << out.str() << run.err;
        EXPECT_EQ(out.str().substr(0, line.size()), line);
    }
    std::filesystem::remove(inventory);
}
