// tarvo-find: lists the TARVO units on the local networks from the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/FindOutput.h"
#include "cli/FindSearch.h"

namespace findcli {

inline constexpr int kExitFound = 0;
inline constexpr int kExitNoneFound = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPortInUse = 3;
inline constexpr int kExitOutputError = 4;

// The shortest --watch interval: a quick search takes up to 1.5 s of quiet.
inline constexpr int kMinWatchSeconds = 2;
inline constexpr int kDefaultGoneAfter = 3;

struct FindOptions {
    OutputFormat format = OutputFormat::kTable;
    bool fast = false;
    int quietMs = 0;  // with --fast: 0 for the quiet time the network's answers set
    int timeoutS = 30;
    std::string statsFile;  // "-" for standard error
    bool stream = false;    // one JSON line per unit as it comes
    std::vector<std::string> interfaces;
    std::vector<AddrEntry> targets;
    int watchS = 0;  // with --watch: the seconds from one search's start to the next
    int goneAfter = kDefaultGoneAfter;
    std::string metricsFile;
    std::string expectFile;           // with --expect: the inventory
    std::vector<std::uint64_t> macs;  // with --expect: only these units
    std::string warning;              // with --expect: ranges on the missing units
    std::string critical;
    bool ignoreNew = false;
};

// "A.B.C.D" (that address, mask all ones) or "A.B.C.D/P" (the subnet's
// directed broadcast); nothing for anything else, with the reason in `why`.
// 0.0.0.0 and whatever would reach the limited broadcast are refused: no
// router passes that on, and the search without targets asks the local
// networks already.
std::optional<AddrEntry> ParseTarget(const std::string& text, std::string* why = nullptr);

// The options, or the exit status when the program ends at once: 0 after
// --help or --version (printed to `out`), 2 after a usage error (told on `err`).
std::variant<FindOptions, int> ParseFindArgs(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err);

// What the program's surroundings give it: the search settings (the interrupt
// flag among them), whether standard error is a terminal, and how a watch
// also takes a polite kill as its stop.
struct FindEnvironment {
    SearchConfig search;
    bool showProgress = false;
    std::function<void()> catchTerminate;
};

// A watch: quick searches on a schedule from one socket, printing only what
// changed and writing the metrics file after each.
struct WatchSettings {
    // Round k starts at the first start + k intervals; a round that runs
    // past its successor's start skips that slot rather than overlap it.
    int intervalMs = kMinWatchSeconds * 1000;
    int goneAfter = kDefaultGoneAfter;
    bool stream = false;      // the events as NDJSON instead of "+ ..." lines
    std::string metricsFile;  // none when empty
    // Units known from the start (an inventory's): each has a series at 0
    // until it answers, so a unit that is missing from the start is seen.
    std::vector<std::uint64_t> expected;
    std::int64_t rounds = 0;  // 0: until a stop; tests and the soak give a number
    // As each round starts, and after its events and metrics are written
    // (the tests' schedule, the soak's figures).
    std::function<void(std::int64_t round)> roundStarted;
    std::function<void(std::int64_t round)> afterRound;
};

// Runs until `search.interrupted` tells it to stop, which ends it between
// rounds or cuts the current search short; a round cut short reports nothing.
// Returns 0 then, 2 when an interface asked for is not there at the start, 3
// when the port cannot be bound, 4 when the events or the metrics cannot be
// written.
int RunWatch(const WatchSettings& watch, SearchConfig search, std::ostream& out, std::ostream& err);

// The whole program; returns its exit status.
int RunFind(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const FindEnvironment& env);

}  // namespace findcli
