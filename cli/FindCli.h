// tarvo-find: lists the TARVO units on the local networks from the command line.
#pragma once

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

struct FindOptions {
    OutputFormat format = OutputFormat::kTable;
    bool fast = false;
    int quietMs = 0;  // with --fast: 0 for the quiet time the network's answers set
    int timeoutS = 30;
    std::string statsFile;  // "-" for standard error
    bool stream = false;    // one JSON line per unit as it comes
    std::vector<std::string> interfaces;
    std::vector<AddrEntry> targets;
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
// flag among them) and whether standard error is a terminal.
struct FindEnvironment {
    SearchConfig search;
    bool showProgress = false;
};

// The whole program; returns its exit status.
int RunFind(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const FindEnvironment& env);

}  // namespace findcli
