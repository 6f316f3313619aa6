// tarvo-find's search over real sockets on loopback: what ends it, and what it lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <thread>
#include <vector>

#include "cli/FindCli.h"
#include "cli/FindSearch.h"
#include "discovery/DisplayText.h"
#include "platform/Clock.h"
#include "support/Loopback.h"

using findcli::SearchEnd;
using findcli::SearchOutcome;

namespace {

constexpr std::uint64_t kMacA = 0x00AA00000001;
constexpr std::uint64_t kMacB = 0x00BB00000002;

using testsupport::LoopbackAddrTable;

// Units that answer every 20 ms whether asked or not, so a window never closes.
class ChattyUnits {
public:
    ChattyUnits(std::uint16_t searcherPort, std::vector<discovery::Datagram> replies)
        : m_thread([this, searcherPort, replies] {
              for (std::size_t i = 0; !m_bStop.load(); ++i) {
                  m_units.Send(replies[i % replies.size()], searcherPort);
                  platform::SleepMs(20);
              }
          }) {}
    ~ChattyUnits() {
        m_bStop.store(true);
        m_thread.join();
    }
    ChattyUnits(const ChattyUnits&) = delete;
    ChattyUnits& operator=(const ChattyUnits&) = delete;

private:
    testsupport::LoopbackUnits m_units;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

findcli::SearchConfig LoopbackConfig(LoopbackAddrTable& table, std::uint16_t unitPort) {
    findcli::SearchConfig config;
    config.localPort = testsupport::FreeUdpPort();
    config.unitPort = unitPort;
    config.addrSource = &table;
    return config;
}

}  // namespace

TEST(FindSearch, BudgetEndsASearchThatAUnitKeepsOpen) {
    LoopbackAddrTable table(2);
    testsupport::LoopbackUnits silent;
    findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
    config.tickMs = 10;
    ChattyUnits units(config.localPort,
                      {discovery::BuildReply(discovery::kCode57L, 0x0100, kMacA)});

    const SearchOutcome outcome = findcli::RunSearch(config);
    EXPECT_EQ(outcome.end, SearchEnd::kBudgetRanOut);
    EXPECT_EQ(outcome.interfaces, 2);
    EXPECT_EQ(outcome.tickLimit, 56);
    EXPECT_GE(outcome.records, 1);
    ASSERT_EQ(outcome.rows.size(), 1u);
    EXPECT_EQ(outcome.rows[0].mac, discovery::FormatMac(kMacA));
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
    ASSERT_EQ(outcome.rows.size(), 2u);
    for (const discovery::ResultRow& row : outcome.rows) {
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
    EXPECT_TRUE(outcome.rows.empty());
    EXPECT_TRUE(silent.NextRequest(0));
}

TEST(FindSearch, PortHeldByAnotherProgramRunsNoSearch) {
    LoopbackAddrTable table(1);
    testsupport::LoopbackUnits silent;
    findcli::SearchConfig config = LoopbackConfig(table, silent.Port());
    platform::UdpSocket holder;
    ASSERT_TRUE(holder.Open(0, config.localPort));

    const SearchOutcome outcome = findcli::RunSearch(config);
    EXPECT_EQ(outcome.end, SearchEnd::kNotBound);
    EXPECT_TRUE(outcome.addressInUse);
    EXPECT_TRUE(outcome.rows.empty());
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
        ASSERT_EQ(streamed.size(), outcome.rows.size()) << quick;
        for (std::size_t i = 0; i < streamed.size(); ++i) {
            EXPECT_EQ(streamed[i].mac, outcome.rows[i].mac) << quick;
            EXPECT_EQ(streamed[i].model, outcome.rows[i].model) << quick;
            EXPECT_EQ(streamed[i].address, outcome.rows[i].address) << quick;
        }
    }
}

// Names through a stand-in for the system's: the loopback table's rows are
// interfaces 1 and 2, named eth1 and eth2.
TEST(FindSearch, InterfacesByNameAndTargets) {
    struct Case {
        std::vector<std::string> interfaces;
        std::vector<AddrEntry> targets;
        findcli::SearchEnd end;
        std::int32_t destinations;
    };
    const AddrEntry unit{testsupport::kLoopback, 0xFFFFFFFFu, 0};
    const Case cases[] = {
        {{}, {}, SearchEnd::kWorkerEnded, 2},
        {{"eth2"}, {}, SearchEnd::kWorkerEnded, 1},
        {{"eth2", "eth1"}, {}, SearchEnd::kWorkerEnded, 2},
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
        EXPECT_EQ(outcome.interfaces, c.destinations) << label;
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

struct FindRun {
    int status = -1;
    std::string err;
};

// The whole program over loopback, with units that answer as long as it runs.
FindRun RunFindOnLoopback(std::vector<const char*> args, std::ostream& out, bool terminal = false) {
    LoopbackAddrTable table(1);
    testsupport::LoopbackUnits silent;
    findcli::FindEnvironment env;
    env.search = LoopbackConfig(table, silent.Port());
    env.search.tickMs = 5;
    env.showProgress = terminal;
    ChattyUnits units(env.search.localPort,
                      {discovery::BuildReply(discovery::kCode57L, 0x0137, kMacA)});
    args.insert(args.begin(), "tarvo-find");
    std::ostringstream err;
    FindRun run;
    run.status = findcli::RunFind(static_cast<int>(args.size()), args.data(), out, err, env);
    run.err = err.str();
    return run;
}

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
