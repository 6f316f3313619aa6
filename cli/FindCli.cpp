#include "cli/FindCli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "discovery/Datagram.h"
#include "res/Resources.h"

namespace findcli {

namespace {

constexpr const char* kProgram = "tarvo-find";
constexpr int kBarWidth = 28;

// One line on standard error, rewritten in place while the search runs.
class CProgressLine {
public:
    explicit CProgressLine(std::ostream& err) : m_err(err) {}

    void Show(const SearchProgress& p) {
        const std::int64_t filled = p.tickLimit > 0 ? p.ticks * kBarWidth / p.tickLimit : 0;
        std::string line = res::LoadString(res::IDS_SEARCHING_G20A_57L);
        line += " [";
        line.append(static_cast<std::size_t>(filled), '#');
        line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
        line += "] ";
        line += std::to_string(p.records);
        line += p.records == 1 ? " reply" : " replies";
        Write(line);
    }

    // Blanks the line so that what follows starts on a clean one.
    void Clear() {
        if (m_nLength > 0) {
            m_err << '\r' << std::string(m_nLength, ' ') << '\r' << std::flush;
            m_nLength = 0;
        }
    }

private:
    void Write(const std::string& line) {
        m_err << '\r' << line;
        if (line.size() < m_nLength) {
            m_err << std::string(m_nLength - line.size(), ' ');
        }
        m_err << std::flush;
        m_nLength = std::max(m_nLength, line.size());
    }

    std::ostream& m_err;
    std::size_t m_nLength = 0;
};

std::string StatsText(const SearchOutcome& o) {
    std::ostringstream text;
    text << "{\"interfaces\": " << o.interfaces << ", \"replies\": " << o.records
         << ", \"units\": " << o.rows.size() << ", \"last_new_ms\": " << o.lastNewUnitMs
         << ", \"total_ms\": " << o.elapsedMs << "}\n";
    return text.str();
}

// The reason of the last failed write, when the library left one.
std::string ErrnoSuffix(int error) {
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// Flushes `out`; false when anything written to it since it was opened failed.
bool FlushOk(std::ostream& out, int& error) {
    errno = 0;
    out.flush();
    error = errno;
    return static_cast<bool>(out);
}

}  // namespace

std::optional<AddrEntry> ParseTarget(const std::string& text, std::string* why) {
    const auto refuse = [why](std::string reason) -> std::optional<AddrEntry> {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return std::nullopt;
    };
    const std::size_t slash = text.find('/');
    const auto address = discovery::ParseDottedQuad(text.substr(0, slash));
    if (!address) {
        return refuse("not an IPv4 address or address/prefix: " + text);
    }
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return refuse("not an IPv4 address or address/prefix: " + text);
        }
        prefix = std::stoi(digits);
        if (prefix < 1 || prefix > 32) {
            return refuse("the prefix of " + text + " is not between 1 and 32");
        }
    }
    const std::uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
    const AddrEntry entry{*address, mask, 0};
    // Where the requests go: the subnet's broadcast address, or both addresses
    // of a /31, which has none.
    const std::uint32_t first =
        prefix == 31 ? (*address & mask) : discovery::DirectedBroadcast(entry);
    const std::uint32_t last = discovery::DirectedBroadcast(entry);
    if (*address == 0 || first == 0) {
        return refuse(text + " would send to 0.0.0.0, which is no address to send to");
    }
    if (last == 0xFFFFFFFFu) {
        return refuse(text +
                      " would send to the limited broadcast 255.255.255.255, which no router "
                      "passes on; a search without --target asks every local network");
    }
    return entry;
}

std::variant<FindOptions, int> ParseFindArgs(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err) {
    CLI::App app(
        "Lists the TARVO-G20A and TARVO-57L units on the local IPv4 networks with their\n"
        "MAC address, local URL and firmware version. The search takes up to 7 seconds\n"
        "for each local network (and each --target); Ctrl+C ends it early and lists\n"
        "what was found.",
        kProgram);
    app.get_formatter()->column_width(16);
    app.set_version_flag("--version", std::string(kProgram) + " " + TARVO_VERSION,
                         "Print the version and exit");
    bool json = false;
    bool csv = false;
    app.add_flag("--json", json,
                 "Print one JSON array of objects with the keys model, mac, ip, url, firmware");
    app.add_flag("--csv", csv, "Print CSV: the line model,mac,ip,url,firmware, then one per unit");
    FindOptions options;
    app.add_flag("--fast", options.fast,
                 "Quick search: ask every network at once and end when the answers\n"
                 "have stopped: 0.2 s after the last new unit, and not before 1.5\n"
                 "times the time the slowest unit so far took to answer (at most\n"
                 "1.5 s from the start); with no answer at all, after 1.5 s.\n"
                 "It can miss a unit that answers much later than the others (a busy\n"
                 "unit, one behind a slow link); the default search waits 2 s after\n"
                 "every answer. See --quiet and --timeout");
    app.add_option("--quiet", options.quietMs,
                   "With --fast: end once no new unit has come for MS milliseconds\n"
                   "after the last request, a fixed time instead of the answers' own")
        ->option_text("MS")
        ->check(CLI::Range(50, 600000));
    app.add_option("--timeout", options.timeoutS,
                   "With --fast: end after S seconds whatever comes (default 30)")
        ->option_text("S")
        ->check(CLI::Range(1, 3600));
    app.add_option("--stats", options.statsFile,
                   "Write the search's figures as one JSON object to FILE ('-' for\n"
                   "standard error): interfaces, replies, units, ms to the last new\n"
                   "unit, ms in all")
        ->option_text("FILE");
    app.add_flag("--stream", options.stream,
                 "Print each unit the moment it answers, as one JSON object a line\n"
                 "(the keys of --json), then the line {\"done\": true, \"units\": N}");
    std::vector<std::string> targetTexts;
    app.add_option("--target", targetTexts,
                   "Send the request to A.B.C.D (a unit's own address) or to the\n"
                   "directed broadcast of the routed subnet A.B.C.D/P; repeat for more.\n"
                   "Alone it asks only the targets; with --interface, those too")
        ->option_text("A.B.C.D[/P]")
        ->check(CLI::Validator(
            [](const std::string& text) {
                std::string why;
                return ParseTarget(text, &why) ? std::string() : why;
            },
            "", "target"));
    app.add_option("--interface", options.interfaces,
                   "Ask only on the local interface NAME (e.g. eth0, or an address's\n"
                   "label such as eth0:1); repeat for more. Loopback is never asked")
        ->option_text("NAME");
    app.footer(
        "Exit status: 0 when at least one unit was listed, 1 when none was,\n"
        "2 for a usage error, 3 when UDP port 12104 cannot be bound, 4 when\n"
        "the list or the --stats file could not be written.");
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string(kProgram) + ": " + e.what() +
               "\nRun with --help for more information.\n";
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return status == 0 ? 0 : kExitUsage;
    }
    if ((json || options.stream) && csv) {
        err << kProgram << ": " << (json ? "--json" : "--stream")
            << " and --csv cannot be used together\n"
            << "Run with --help for more information.\n";
        return kExitUsage;
    }
    for (const std::string& text : targetTexts) {
        options.targets.push_back(*ParseTarget(text));
    }
    if (!options.fast) {
        for (const char* name : {"--quiet", "--timeout"}) {
            if (app.count(name) > 0) {
                err << kProgram << ": " << name << " needs --fast\n"
                    << "Run with --help for more information.\n";
                return kExitUsage;
            }
        }
    }
    if (json) {
        options.format = OutputFormat::kJson;
    } else if (csv) {
        options.format = OutputFormat::kCsv;
    }
    return options;
}

int RunFind(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const FindEnvironment& env) {
    const auto parsed = ParseFindArgs(argc, argv, out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const FindOptions& options = std::get<FindOptions>(parsed);

    // Tried before the search, so that a path that cannot be written costs the
    // user no search; written only at the end, so that a run that ends early
    // leaves an earlier file as it was.
    const bool statsToFile = !options.statsFile.empty() && options.statsFile != "-";
    if (statsToFile) {
        std::error_code ignored;
        const bool existed = std::filesystem::exists(options.statsFile, ignored);
        errno = 0;
        std::ofstream probe(options.statsFile, std::ios::app);
        const int error = errno;
        const bool writable = static_cast<bool>(probe);
        probe.close();
        if (!existed) {
            std::filesystem::remove(options.statsFile, ignored);
        }
        if (!writable) {
            err << kProgram << ": cannot write the figures to " << options.statsFile
                << ErrnoSuffix(error) << '\n';
            return kExitOutputError;
        }
    }

    SearchConfig config = env.search;
    config.quick = options.fast;
    config.quickTiming.quietMs = options.quietMs;
    config.quickTiming.timeoutMs = options.timeoutS * 1000;
    config.interfaces = options.interfaces;
    config.targets = options.targets;
    if (options.stream) {
        // The worker thread writes here; this thread reads `out` again only
        // after the search has stopped.
        config.newUnit = [&out](const discovery::ResultRow& row) {
            out << FormatJsonLine(row) << std::flush;
        };
    }
    CProgressLine progress(err);
    // The stream's lines go out while the search runs; on a terminal the
    // progress line would be written into the middle of them.
    if (env.showProgress && !options.stream) {
        config.progress = [&progress](const SearchProgress& p) { progress.Show(p); };
    }
    const SearchOutcome outcome = RunSearch(config);
    progress.Clear();

    if (outcome.end == SearchEnd::kNotBound) {
        err << kProgram << ": cannot bind UDP port " << config.localPort << ": "
            << (outcome.addressInUse   ? "another program is using it"
                : outcome.accessDenied ? platform::AccessDeniedText()
                                       : outcome.bindError)
            << '\n';
        return kExitPortInUse;
    }
    if (outcome.end == SearchEnd::kUnknownInterface) {
        if (outcome.unknownIsLoopback) {
            err << kProgram << ": " << outcome.unknownInterface
                << " is the loopback interface, which is never searched: no unit answers there";
        } else {
            err << kProgram << ": no interface named " << outcome.unknownInterface
                << " carries an IPv4 address";
        }
        err << "; the interfaces are: ";
        for (std::size_t i = 0; i < outcome.interfaceNames.size(); ++i) {
            err << (i > 0 ? ", " : "") << outcome.interfaceNames[i];
        }
        err << (outcome.interfaceNames.empty() ? "(none)\n" : "\n")
            << "Run with --help for more information.\n";
        return kExitUsage;
    }
    if (outcome.end == SearchEnd::kInterrupted) {
        err << kProgram << ": search interrupted\n";
    }
    if (outcome.unitLimitReached) {
        err << kProgram << ": unit limit reached: only the first " << outcome.maxUnits
            << " units were kept, later ones are not listed\n";
    }
    for (const std::uint32_t source : outcome.sourcesOverQuota) {
        err << kProgram << ": " << discovery::DottedQuad(source) << " answered for more than "
            << outcome.maxUnitsPerSource << " units; later ones from that address are not listed\n";
    }
    if (outcome.sendsOk == 0 && outcome.sendsFailed > 0) {
        err << kProgram << ": no request could be sent (" << outcome.sendError
            << "): no IPv4 network is reachable\n";
    }
    if (options.stream) {
        out << FormatStreamEnd(outcome.rows.size());
    } else {
        out << FormatRows(outcome.rows, options.format);
    }
    int writeError = 0;
    if (!FlushOk(out, writeError)) {
        err << kProgram << ": cannot write the list" << ErrnoSuffix(writeError) << '\n';
        return kExitOutputError;
    }
    if (statsToFile) {
        errno = 0;
        std::ofstream statsFile(options.statsFile);
        statsFile << StatsText(outcome);
        statsFile.close();
        if (!statsFile) {
            err << kProgram << ": cannot write the figures to " << options.statsFile
                << ErrnoSuffix(errno) << '\n';
            return kExitOutputError;
        }
    } else if (options.statsFile == "-") {
        err << StatsText(outcome);
    }
    if (outcome.rows.empty()) {
        err << kProgram << ": " << res::LoadString(res::IDS_NOT_FOUND_G20A_57L) << '\n';
        return kExitNoneFound;
    }
    return kExitFound;
}

}  // namespace findcli
