// A soak of tarvo-find --watch through its engine: thousands of rounds at no
// interval from one socket, on loopback, against units that answer every
// request and now and then change their firmware, leave and come back. Each
// round writes its events (NDJSON) and the metrics file. Open descriptors,
// threads and resident memory are read after a warm-up, along the way and at
// the end, and printed; the test fails only when they grow past generous
// margins, never on time.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <streambuf>
#include <string>

#include "cli/FindCli.h"
#include "discovery/Datagram.h"
#include "support/FindOnLoopback.h"
#include "support/Loopback.h"
#include "support/ProcessUsage.h"

#ifndef TARVO_SOAK_ROUNDS
#define TARVO_SOAK_ROUNDS 10000
#endif
#ifndef TARVO_SOAK_CHECK_MEMORY
#define TARVO_SOAK_CHECK_MEMORY 1
#endif

namespace {

constexpr std::int64_t kRounds = TARVO_SOAK_ROUNDS;
constexpr std::int64_t kWarmUp = 100;
constexpr int kUnits = 4;
// Every this many rounds the units change: one unit's firmware goes up, and
// every other time the last unit leaves or comes back.
constexpr std::int64_t kChangeEvery = 25;

// Counts the lines written and keeps nothing, so the output costs no memory.
class LineCounter : public std::streambuf {
public:
    long Lines() const { return m_nLines; }

protected:
    int_type overflow(int_type ch) override {
        m_nLines += ch == '\n' ? 1 : 0;
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) {
            m_nLines += s[i] == '\n' ? 1 : 0;
        }
        return n;
    }

private:
    long m_nLines = 0;
};

std::vector<discovery::Datagram> Replies(std::int64_t change) {
    std::vector<discovery::Datagram> replies;
    const int present = change % 4 == 2 ? kUnits - 1 : kUnits;
    for (int i = 0; i < present; ++i) {
        const auto firmware = static_cast<std::uint16_t>(0x0137 + (i == 0 ? change % 64 : 0));
        replies.push_back(discovery::BuildReply(
            i % 2 == 0 ? discovery::kCodeG20A : discovery::kCode57L, firmware, 0x0012AB34CD50 + i));
    }
    return replies;
}

}  // namespace

TEST(WatchSoak, RoundsLeaveNothingBehind) {
    testsupport::LoopbackAddrTable table(1);
    testsupport::AnsweringUnits units;
    units.Set(Replies(0));
    findcli::SearchConfig search = testsupport::LoopbackConfig(table, units.Port());
    search.pollMs = 1;
    // One request a round, ended 1 ms after the last answer: on loopback the
    // answers come within a millisecond, and one that comes later only counts
    // as missed, which the rounds' events take.
    search.quickTiming.rounds = 1;
    search.quickTiming.quietMs = 1;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvo-soak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    findcli::WatchSettings watch;
    watch.intervalMs = 0;
    watch.goneAfter = 2;
    watch.stream = true;
    watch.metricsFile = (dir / "tarvo.prom").string();
    watch.rounds = kRounds + kWarmUp;
    testsupport::Usage before;
    auto started = std::chrono::steady_clock::now();
    watch.afterRound = [&](std::int64_t round) {
        const std::int64_t done = round + 1;
        if (done == kWarmUp) {
            // What the first rounds make once is made before counting.
            before = testsupport::Measure();
            testsupport::Print("before", before);
            started = std::chrono::steady_clock::now();
        } else if (done > kWarmUp && (done - kWarmUp) % (kRounds / 5) == 0) {
            testsupport::Print(("after " + std::to_string(done - kWarmUp) + " rounds").c_str(),
                               testsupport::Measure());
        }
        if (done % kChangeEvery == 0) {
            units.Set(Replies(done / kChangeEvery));
        }
    };
    LineCounter counter;
    std::ostream out(&counter);
    std::ostringstream err;
    const int status = findcli::RunWatch(watch, search, out, err);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const testsupport::Usage after = testsupport::Measure();
    EXPECT_EQ(status, findcli::kExitFound) << err.str();
    EXPECT_EQ(err.str(), "");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary metrics file was left";
    std::filesystem::remove_all(dir);

    // Each change makes at least one event; a late answer makes more.
    EXPECT_GE(counter.Lines(), (kRounds + kWarmUp) / kChangeEvery);
    std::printf("soak: %lld rounds in %.1f s (%.2f ms a round), %d requests answered, %ld events\n",
                static_cast<long long>(kRounds), seconds, seconds * 1000 / kRounds,
                units.Requests(), counter.Lines());
    std::printf("soak: growth: fds %+ld, threads %+ld, RSS %+ld KiB\n", after.fds - before.fds,
                after.threads - before.threads, after.rssKb - before.rssKb);
    testsupport::ExpectFlat(before, after, TARVO_SOAK_CHECK_MEMORY != 0);
}
