// Everything a run of the simulator is told on its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/Datagram.h"
#include "tools/unitsim/ReplyScheduler.h"
#include "tools/unitsim/SimUnit.h"

enum class PrintMode { kNone, kText, kJson };

struct SimConfig {
    std::uint16_t port = discovery::kUnitPort;
    std::vector<SimUnit> units;
    ReplyTiming timing;
    std::string logPath;    // empty: no log; "-": standard error
    std::string countPath;  // empty: requests are not counted to a file
    PrintMode print = PrintMode::kNone;
};

// The exit status for every bad argument.
inline constexpr int kExitBadArgument = 2;

struct ParseOutcome {
    bool run = false;  // false: exit at once with exitCode, after printing out and err
    int exitCode = 0;  // 0 after --help, kExitBadArgument after any error
    std::string out;   // for standard output (the help text)
    std::string err;   // for standard error (what was wrong)
};

// Parses the arguments into `config`, reading a --units file on the way.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, SimConfig& config);
