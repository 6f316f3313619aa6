/*
 * Turns a command line into one of three runs: a single search that lists units, a watch that
 * repeats the search and prints changes, or a check against an inventory that ends with a
 * monitoring plugin's status. RunFind drives it: the arguments become FindOptions, those fill a
 * copy of the environment's SearchConfig, and the SearchOutcome that comes back is turned into
 * text, files and an exit status. Results go to `out` and diagnostics to `err`, so the two can be
 * redirected apart. Option combinations are settled while parsing, and the later steps rely on
 * that. A stop request reaches a running search through the `interrupted` callback, which the
 * check and the stream wrap with conditions of their own.
 */
#include "cli/FindCli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "cli/FindExpect.h"
#include "cli/FindMetrics.h"
#include "cli/FindWatch.h"
#include "cli/OutputFile.h"
#include "discovery/Datagram.h"
#include "discovery/DisplayText.h"
#include "platform/Clock.h"
#include "res/Resources.h"

namespace findcli {

namespace {

constexpr const char* kProgram = "tarvo-find";
// Characters between the brackets of the bar; Show shares them out between '#' and '.'.
constexpr int kBarWidth = 28;

// One line on standard error, rewritten in place while the search runs.
class CProgressLine {
public:
    explicit CProgressLine(std::ostream& err) : m_err(err) {}

    // Integer division rounds the bar down: 50 of 100 ticks give 50 * 28 / 100 = 14 '#' and 14
    // '.'. A limit of 0 gives an empty bar instead of a division by zero. `ticks` has to stay
    // between 0 and `tickLimit`, because a negative count of dots would turn into a huge size_t.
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
        // Nothing is written when no line was shown, so callers can clear without knowing whether
        // progress was on. Resetting the length makes a second call do nothing.
        if (m_nLength > 0) {
            m_err << '\r' << std::string(m_nLength, ' ') << '\r' << std::flush;
            m_nLength = 0;
        }
    }

private:
    // A carriage return moves back to the start of the line but erases nothing, so a shorter text
    // needs spaces over the old tail. That happens when "0 replies" becomes "1 reply", two
    // characters shorter.
    void Write(const std::string& line) {
        m_err << '\r' << line;
        if (line.size() < m_nLength) {
            m_err << std::string(m_nLength - line.size(), ' ');
        }
        m_err << std::flush;
        // Holds the longest line so far, not the last one, so that Clear blanks everything that
        // was written since the line was last clean.
        m_nLength = std::max(m_nLength, line.size());
    }

    std::ostream& m_err;
    std::size_t m_nLength = 0;
};

// Formats the figures as one JSON object on one line. The values are counts and milliseconds, so
// nothing in it needs escaping. The same text serves the --stats file and standard error.
std::string StatsText(const SearchOutcome& o) {
    std::ostringstream text;
    text << "{\"destinations\": " << o.destinations << ", \"records\": " << o.records
         << ", \"repeats_dropped\": " << o.repeatsDropped << ", \"units\": " << o.units.size()
         << ", \"last_new_ms\": " << o.lastNewUnitMs << ", \"total_ms\": " << o.elapsedMs << "}\n";
    return text.str();
}

constexpr const char* kMoreHelp = "Run with --help for more information.\n";

// Why the search could not bind its port.
std::string NotBoundText(const SearchOutcome& outcome, std::uint16_t port) {
    // Rounds to the nearest second: 499 ms gives 0, 500 ms gives 1 and 1500 ms gives 2. A result
    // of 0 leaves the "waited" remark out of the message.
    const std::int64_t waitedS = (outcome.portWaitedMs + 500) / 1000;
    // The causes are tried in order: an address in use wins over denied access, and the general
    // bind error is the fallback.
    return "cannot bind UDP port " + std::to_string(port) + ": " +
           (outcome.addressInUse
                ? "another program is using it" +
                      (waitedS > 0 ? " (waited " + std::to_string(waitedS) + " s)" : std::string())
            : outcome.accessDenied ? platform::AccessDeniedText()
                                   : outcome.bindError);
}

// An interface asked for that is not there, and the names there are.
std::string UnknownInterfaceText(const SearchOutcome& outcome) {
    // Loopback gets its own wording, since the interface does exist and "no interface named" would
    // mislead the user.
    std::string text =
        outcome.unknownIsLoopback
            ? outcome.unknownInterface +
                  " is the loopback interface, which is never searched: no unit answers there"
            : "no interface named " + outcome.unknownInterface + " carries an IPv4 address";
    text += "; the interfaces are: ";
    // The separator goes in front of the second and later names, so none trails at the end; an
    // empty list reads "(none)".
    for (std::size_t i = 0; i < outcome.interfaceNames.size(); ++i) {
        text += (i > 0 ? ", " : "") + outcome.interfaceNames[i];
    }
    return text + (outcome.interfaceNames.empty() ? "(none)" : "");
}

std::string NoRequestSentText(const SearchOutcome& outcome) {
    return "no request could be sent (" + outcome.sendError + "): no IPv4 network is reachable";
}

// Asks for at least one failed send, so a search that had nothing to ask, with 0 sent and 0
// failed, does not count here. That case is told apart by SearchEnd::kNothingToAsk.
bool NoRequestSent(const SearchOutcome& outcome) {
    return outcome.sendsOk == 0 && outcome.sendsFailed > 0;
}

// The limits that turned units away, once each: `told` keeps what a watch
// has said already.
void TellLimits(const SearchOutcome& outcome, std::ostream& err,
                std::unordered_set<std::uint32_t>& toldSources, bool& toldUnitLimit) {
    // The caller owns the memory of what was told. A watch passes the same set and flag in each
    // round, so a lasting limit is reported once; a single search passes fresh ones.
    if (outcome.unitLimitReached && !toldUnitLimit) {
        toldUnitLimit = true;
        err << kProgram << ": unit limit reached: only the first " << outcome.maxUnits
            << " units were kept, later ones are not listed\n";
    }
    for (const std::uint32_t source : outcome.sourcesOverQuota) {
        // insert().second is true only the first time an address goes in, so the test and the
        // remembering are one step.
        if (toldSources.insert(source).second) {
            err << kProgram << ": " << discovery::DottedQuad(source) << " answered for more than "
                << outcome.maxUnitsPerSource
                << " units; later ones from that address are not listed\n";
        }
    }
}

// Tests a path before a search is spent on it. `replaced` picks the check that fits the later
// write: the metrics file is renamed into place, while the figures are written straight into their
// file.
bool CheckFile(const std::string& path, const char* what, bool replaced, std::ostream& err) {
    std::string reason;
    if (replaced ? CanReplaceFile(path, reason) : CanWriteFile(path, reason)) {
        return true;
    }
    err << kProgram << ": cannot write the " << what << " to " << path << ": " << reason << '\n';
    return false;
}

// Whether the search sent its requests wherever it meant to: a failed send
// means that a unit that did not answer may only not have been asked.
bool SearchSucceeded(const SearchOutcome& outcome) {
    // Stricter than NoRequestSent: with 5 requests sent and 1 failed, NoRequestSent is false and
    // the listing goes on, yet the search does not count as a success in the metrics.
    return outcome.end != SearchEnd::kNothingToAsk && outcome.sendsFailed == 0;
}

// Hands ReplaceFile a callback that produces the content, so the formatting knows nothing of how
// the file is put in place. The callback holds `snapshot` by reference, which is enough for the
// length of this call.
bool WriteMetricsFile(const std::string& path, const MetricsSnapshot& snapshot, std::ostream& err) {
    std::string reason;
    if (ReplaceFile(
            path, [&](std::ostream& file) { WriteMetrics(file, snapshot); }, reason)) {
        return true;
    }
    err << kProgram << ": cannot write the metrics to " << path << ": " << reason << '\n';
    return false;
}

// Whether the arguments ask for a check against an inventory, which tells
// even a usage error the way a monitoring plugin does.
bool AsksFor(int argc, const char* const* argv, std::string_view option) {
    // Starts at 1 to skip the program name. Both spellings count, "--expect FILE" and
    // "--expect=FILE", while a longer word such as "--expected" does not, because what follows the
    // option must begin with '='.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == option ||
            (arg.starts_with(option) && arg.substr(option.size()).starts_with('='))) {
            return true;
        }
    }
    return false;
}

// The reason of the last failed write, when the library left one.
std::string ErrnoSuffix(int error) {
    // Zero means no reason is known, and the message then ends without a colon.
    return error != 0 ? std::string(": ") + std::strerror(error) : std::string();
}

// Flushes `out`; false when anything written to it since it was opened failed.
bool FlushOk(std::ostream& out, int& error) {
    // A successful call does not reset errno, so it is cleared first and copied right after the
    // flush, before another call can change it. The stream's state is sticky: a write that failed
    // earlier makes this return false too, and `error` may then be 0, since a stream already in
    // error flushes nothing.
    errno = 0;
    out.flush();
    error = errno;
    return static_cast<bool>(out);
}

}  // namespace

// Reads A.B.C.D or A.B.C.D/P into an address and mask. On refusal the result is empty and the
// reason goes to `why`, which may be null when the caller does not need it.
std::optional<AddrEntry> ParseTarget(const std::string& text, std::string* why) {
    const auto refuse = [why](std::string reason) -> std::optional<AddrEntry> {
        if (why != nullptr) {
            *why = std::move(reason);
        }
        return std::nullopt;
    };
    const std::size_t slash = text.find('/');
    // Without a slash, `slash` is npos and substr takes the whole text, so one call serves both
    // forms.
    const auto address = discovery::ParseDottedQuad(text.substr(0, slash));
    if (!address) {
        return refuse("not an IPv4 address or address/prefix: " + text);
    }
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string digits = text.substr(slash + 1);
        // Allowing one or two digits and nothing else keeps std::stoi from throwing: signs,
        // spaces, an empty prefix and numbers too long for an int are turned away here. "/024" is
        // refused for its length, while "/00" passes and fails the range test below.
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return refuse("not an IPv4 address or address/prefix: " + text);
        }
        prefix = std::stoi(digits);
        if (prefix < 1 || prefix > 32) {
            return refuse("the prefix of " + text + " is not between 1 and 32");
        }
    }
    // For /24, 0xFFFFFFFF >> 24 is 0xFF and its complement is 0xFFFFFF00. A prefix of 32 is
    // handled apart because shifting a 32-bit value by 32 is undefined in C++.
    const std::uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
    const AddrEntry entry{*address, mask, 0};
    // Where the requests go: the subnet's broadcast address, or both addresses
    // of a /31, which has none.
    const std::uint32_t first =
        prefix == 31 ? (*address & mask) : discovery::DirectedBroadcast(entry);
    // `first` and `last` differ only for a /31: an address ending in .4 gives .4 and .5. For the
    // other prefixes both are the broadcast address, and for a /32 that is the address itself.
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

// Returns either usable options or the exit status to end with, which is 0 after --help or
// --version. CLI11 checks single values while it parses; the rules between options are checked
// afterwards, and the first one broken ends the parse with a message and kExitUsage.
std::variant<FindOptions, int> ParseFindArgs(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err) {
    CLI::App app(
        "Lists the TARVO-G20A and TARVO-57L units on the local IPv4 networks with their\n"
        "MAC address, local URL and firmware version. The search takes up to 7 seconds\n"
        "for each local network (and each --target); Ctrl+C ends it early and lists\n"
        "what was found. --watch keeps searching and prints what changes, --metrics\n"
        "writes the units for Prometheus, and --expect checks them against an\n"
        "inventory for a monitoring system.",
        kProgram);
    app.get_formatter()->column_width(16);
    app.set_version_flag("--version", std::string(kProgram) + " " + TARVO_VERSION,
                         "Print the version and exit");
    bool json = false;
    bool csv = false;
    app.add_flag("--json", json,
                 "Print one JSON array of objects with the keys model, mac, ip, url, firmware");
    app.add_flag("--csv", csv, "Print CSV: the line model,mac,ip,url,firmware, then one per unit");
    // CLI11 keeps references to these fields and writes into them during parse, so `options` and
    // the local flags and lists have to outlive that call. Options that are not given keep the
    // defaults of FindOptions.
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
                   "With --fast or --watch: end once no new unit has come for MS\n"
                   "milliseconds after the last request, a fixed time instead of the\n"
                   "answers' own")
        ->option_text("MS")
        ->check(CLI::Range(50, 600000));
    app.add_option("--timeout", options.timeoutS,
                   "With --fast or --watch: end a search after S seconds whatever comes\n"
                   "(default 30). With --expect: the whole check's time, waiting for\n"
                   "the port included; UNKNOWN \"timed out\" once it is reached")
        ->option_text("S")
        ->check(CLI::Range(1, 3600));
    app.add_option("--stats", options.statsFile,
                   "Write the search's figures as one JSON object to FILE ('-' for\n"
                   "standard error): destinations (the networks and targets asked),\n"
                   "records (replies kept, repeats among them), repeats_dropped\n"
                   "(repeats not kept once the store was full), units, ms to the last\n"
                   "new unit, ms in all")
        ->option_text("FILE");
    app.add_flag("--stream", options.stream,
                 "Print each unit the moment it answers, as one JSON object a line\n"
                 "(the keys of --json), then the line {\"done\": true, \"units\": N};\n"
                 "with --watch, each event as one JSON object a line");
    // Kept as text while parsing and turned into addresses once the option rules have passed.
    std::vector<std::string> targetTexts;
    app.add_option("--target", targetTexts,
                   "Send the request to A.B.C.D (a unit's own address) or to the\n"
                   "directed broadcast of the routed subnet A.B.C.D/P; repeat for more.\n"
                   "Alone it asks only the targets; with --interface, those too")
        ->option_text("A.B.C.D[/P]")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // CLI11 takes an empty string from a validator as acceptance and other text as the
                // error to show, so the reason is returned just when the parse fails.
                std::string why;
                return ParseTarget(text, &why) ? std::string() : why;
            },
            "", "target"));
    app.add_option("--interface", options.interfaces,
                   "Ask only on the local interface NAME (e.g. eth0, or an address's\n"
                   "label such as eth0:1); repeat for more. Loopback is never asked")
        ->option_text("NAME");
    app.add_option("--watch", options.watchS,
                   "Search again every SECONDS (at least 2) with the quick search, from\n"
                   "the same port, and print only what changes, one line an event:\n"
                   "'+ MODEL MAC URL FIRMWARE' for a unit that appeared, '-' for one\n"
                   "gone, '~' with the new values for one whose address, model or\n"
                   "firmware changed ('-' stands for an empty URL). With --stream, one\n"
                   "JSON object an event: event (appeared, changed, gone), time (UTC),\n"
                   "the keys of --json, and for a change before. Ctrl+C or SIGTERM\n"
                   "ends it once the current round's output is whole")
        ->option_text("SECONDS")
        ->check(CLI::Range(kMinWatchSeconds, 86400));
    app.add_option("--gone-after", options.goneAfter,
                   "With --watch: a unit is gone once it missed N searches in a row\n"
                   "(default 3), so that one lost answer does not make it flap")
        ->option_text("N")
        ->check(CLI::Range(1, 1000));
    app.add_option("--metrics", options.metricsFile,
                   "After each search, write the units to FILE in Prometheus' text\n"
                   "format, for node_exporter's textfile collector: tarvo_unit_up (1 or\n"
                   "0, by mac) for every known unit, tarvo_unit_info (mac, model, ip,\n"
                   "firmware) for those present, tarvo_units, tarvo_search_success and\n"
                   "the search's figures. Written to a new hidden file in the same\n"
                   "folder and renamed over FILE")
        ->option_text("FILE");
    app.add_option("--expect", options.expectFile,
                   "Check the units against FILE, an earlier --json output, as a\n"
                   "monitoring plugin: one search, a status line with performance data,\n"
                   "details below, and the plugin's exit status (below). With --watch\n"
                   "and --metrics: the units of FILE are known from the start, at 0\n"
                   "until they answer")
        ->option_text("FILE");
    std::vector<std::string> macTexts;
    app.add_option("--mac", macTexts,
                   "With --expect: check only the unit of the inventory with this MAC\n"
                   "address (12 hex digits); repeat for more. Other units that answer\n"
                   "are not looked at")
        ->option_text("MAC");
    // The ranges are taken as plain text here and checked after the parse, where the message can
    // name the option and give the parser's own reason.
    app.add_option("-w,--warning", options.warning,
                   "With --expect: WARNING when the number of missing units is outside\n"
                   "RANGE, in the monitoring plugins' syntax: N (more than N), N: (fewer\n"
                   "than N), ~:N, N:M, @N:M (inside); with a % at the end, a share of\n"
                   "the expected units")
        ->option_text("RANGE");
    app.add_option("-c,--critical", options.critical,
                   "With --expect: CRITICAL when the number of missing units is outside\n"
                   "RANGE (as --warning). Without --warning and --critical, any missing\n"
                   "unit is CRITICAL")
        ->option_text("RANGE");
    app.add_flag("--ignore-new", options.ignoreNew,
                 "With --expect: units not in the inventory are listed, but do not make\n"
                 "the check WARNING (a network shared with other sites' units)");
    app.footer(
        "Exit status: 0 when at least one unit was listed, 1 when none was,\n"
        "2 for a usage error, 3 when UDP port 12104 cannot be bound, 4 when\n"
        "the output, the --stats file or the --metrics file could not be\n"
        "written (a full disk, a closed file, a reader of the output that has\n"
        "gone, such as head -1 once it has its line). With --watch: 0 once\n"
        "Ctrl+C or SIGTERM has ended it, and 2, 3 and 4 as above.\n"
        "\n"
        "With --expect, the statuses of a monitoring plugin instead: 0 OK when\n"
        "every unit of the inventory answered as recorded; 1 WARNING for units\n"
        "not in the inventory (unless --ignore-new), or changed in model,\n"
        "address or firmware; 2 CRITICAL when a unit of the inventory did not\n"
        "answer (each named; the ranges of --warning and --critical set how\n"
        "many missing units make which);\n"
        "3 UNKNOWN when the inventory cannot be read, the options are wrong,\n"
        "the search cannot run (the port is held, no network is up), or the\n"
        "check timed out (--timeout). A port held by another check is waited\n"
        "for, up to 10 seconds.");
    // Keep the reason on the first line and the hint on the second: for a check, RunFind puts just
    // the text before the first line break on the status line.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string(kProgram) + ": " + e.what() + "\n" + kMoreHelp;
    });
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as exceptions too. exit() prints their text to `out`
        // and returns 0, and real errors go to `err`. CLI11's various error codes are folded into
        // kExitUsage, so that they cannot be mistaken for this program's other statuses.
        const int status = app.exit(e, out, err);
        return status == 0 ? 0 : kExitUsage;
    }
    // Counts appearances on the command line instead of comparing values, so an option given with
    // its default value still counts as given.
    const auto given = [&app](const char* name) { return app.count(name) > 0; };
    // Pairs that cannot go together, the first given of each named first.
    const std::pair<const char*, const char*> refused[] = {
        {"--json", "--csv"},       {"--stream", "--csv"},       {"--json", "--stream"},
        {"--watch", "--json"},     {"--watch", "--csv"},        {"--watch", "--stats"},
        {"--expect", "--json"},    {"--expect", "--csv"},       {"--expect", "--stream"},
        {"--expect", "--stats"},   {"--watch", "--mac"},        {"--watch", "--warning"},
        {"--watch", "--critical"}, {"--watch", "--ignore-new"},
    };
    for (const auto& [a, b] : refused) {
        if (given(a) && given(b)) {
            err << kProgram << ": " << a << " and " << b << " cannot be used together\n"
                << kMoreHelp;
            return kExitUsage;
        }
    }
    // A watch takes an inventory only for the units it knows from the start.
    if (given("--expect") && given("--watch") && !given("--metrics")) {
        err << kProgram << ": --expect with --watch needs --metrics\n" << kMoreHelp;
        return kExitUsage;
    }
    // Together with the check above, this lets --expect and --metrics meet only when --watch is
    // given as well.
    if (given("--expect") && given("--metrics") && !given("--watch")) {
        err << kProgram << ": --expect and --metrics cannot be used together\n" << kMoreHelp;
        return kExitUsage;
    }
    for (const std::string& text : targetTexts) {
        // The dereference relies on the validator of --target having accepted the same text during
        // the parse.
        options.targets.push_back(*ParseTarget(text));
    }
    // Each address is stored as a number, so the comparison with the inventory does not depend on
    // how the user wrote the digits.
    for (const std::string& text : macTexts) {
        const auto mac = ParseMacText(text);
        if (!mac) {
            err << kProgram << ": --mac " << text << " is not a MAC address of 12 hex digits\n"
                << kMoreHelp;
            return kExitUsage;
        }
        options.macs.push_back(*mac);
    }
    // The parsed range is dropped here, as only its validity matters at this point. RunExpect
    // parses the same text again when it fills its settings.
    for (const auto& [name, text] :
         {std::pair{"--warning", &options.warning}, std::pair{"--critical", &options.critical}}) {
        std::string why;
        if (given(name) && !ParsePluginRange(*text, why)) {
            err << kProgram << ": " << name << ": " << why << '\n' << kMoreHelp;
            return kExitUsage;
        }
    }
    for (const char* name : {"--mac", "--warning", "--critical", "--ignore-new"}) {
        if (given(name) && !given("--expect")) {
            err << kProgram << ": " << name << " needs --expect\n" << kMoreHelp;
            return kExitUsage;
        }
    }
    // The default search takes neither timing option, so giving one is refused rather than
    // ignored. A check gets through as well, since --timeout is the budget of the whole check.
    if (!options.fast && !given("--watch") && !given("--expect")) {
        for (const char* name : {"--quiet", "--timeout"}) {
            if (given(name)) {
                err << kProgram << ": " << name << " needs --fast or --watch\n" << kMoreHelp;
                return kExitUsage;
            }
        }
    }
    if (given("--gone-after") && !given("--watch")) {
        err << kProgram << ": --gone-after needs --watch\n" << kMoreHelp;
        return kExitUsage;
    }
    // RunFind takes an empty name to mean that the option was not given. Without this test,
    // "--metrics=" would quietly write nothing and "--expect=" would run a plain search.
    for (const auto& [name, file] : {std::pair{"--metrics", &options.metricsFile},
                                     std::pair{"--expect", &options.expectFile}}) {
        if (given(name) && file->empty()) {
            err << kProgram << ": " << name << " needs a file name\n" << kMoreHelp;
            return kExitUsage;
        }
    }
    // At most one of the two is set, as the pair was refused above. With neither, the format stays
    // at the default of FindOptions.
    if (json) {
        options.format = OutputFormat::kJson;
    } else if (csv) {
        options.format = OutputFormat::kCsv;
    }
    return options;
}

// Runs rounds until a stop, an error or the limit in `watch.rounds`, where 0 means no limit. The
// searcher, the unit table and the counters live outside the loop and carry over from round to
// round. A stop is the normal end and returns kExitFound.
int RunWatch(const WatchSettings& watch, SearchConfig search, std::ostream& out,
             std::ostream& err) {
    // Events are worked out once a round is complete, so the callbacks that report during a search
    // are removed; otherwise they could write between the events.
    search.quick = true;
    search.progress = nullptr;
    search.newUnit = nullptr;
    // An empty std::function throws when called, hence the test before the call. The lambda refers
    // to `search`, which lives as long as this function.
    const auto stopped = [&search] { return search.interrupted && search.interrupted(); };
    CFindSearch searcher(search);
    CUnitWatch units(watch.goneAfter);
    // These remember across rounds what the user has been told, so that a condition that lasts is
    // not repeated at each interval.
    std::unordered_set<std::uint32_t> toldSources;
    bool toldUnitLimit = false;
    bool toldWatchLimit = false;
    bool sendsFailing = false;
    // Every unit known, so that one that went keeps a series at 0 until it
    // answers again; an earlier run's file tells those it knew.
    std::vector<std::uint64_t> known;
    std::unordered_set<std::uint64_t> knownSet;
    // The vector keeps the order in which units were learned and the set turns repeats away. The
    // size is tested before the insert, so once the limit is reached neither grows and the two
    // stay in step.
    const auto learn = [&known, &knownSet](std::uint64_t mac) {
        if (known.size() < static_cast<std::size_t>(CDataManage::kMaxUnits) &&
            knownSet.insert(mac).second) {
            known.push_back(mac);
        }
    };
    // The inventory comes before the earlier file, so its units get their places first if the
    // limit is reached.
    for (const std::uint64_t mac : watch.expected) {
        learn(mac);
    }
    // This has to come before the loop, because the first round replaces the file and the units of
    // the earlier run would be lost.
    if (!watch.metricsFile.empty()) {
        std::ifstream earlier(FinalPath(watch.metricsFile));
        for (const std::uint64_t mac : KnownUnitsOf(earlier)) {
            learn(mac);
        }
    }
    // Kept outside the loop because its counters add up over the rounds; the other fields are set
    // again each time.
    MetricsSnapshot snapshot;
    // Rounds keep to a grid from the first start, so that the schedule does
    // not drift by each round's own length; `slot` is this round's place.
    const std::int64_t origin = platform::SteadyMillis();
    std::int64_t slot = 0;
    // Starting at the origin lets the first round run without a wait.
    std::int64_t nextStart = origin;
    for (std::int64_t round = 0; watch.rounds == 0 || round < watch.rounds; ++round) {
        // The wait between searches sees a stop within a tenth of a second.
        for (std::int64_t now = platform::SteadyMillis(); now < nextStart;
             now = platform::SteadyMillis()) {
            if (stopped()) {
                return kExitFound;
            }
            // The shorter of 100 ms and the time left, so the last sleep does not run past the
            // start. The loop condition keeps the value above zero.
            platform::SleepMs(static_cast<int>(std::min<std::int64_t>(100, nextStart - now)));
        }
        // Needed besides the test in the wait: when the start time has already passed, the loop
        // above does not run at all.
        if (stopped()) {
            return kExitFound;
        }
        if (watch.roundStarted) {
            watch.roundStarted(round);
        }
        // The names asked for must be there at the start; later a network that
        // is down only asks nothing, and its units go.
        const SearchOutcome outcome = searcher.Run(round == 0);
        switch (outcome.end) {
            case SearchEnd::kNotBound:
                err << kProgram << ": " << NotBoundText(outcome, search.localPort) << '\n';
                return kExitPortInUse;
            case SearchEnd::kUnknownInterface:
                err << kProgram << ": " << UnknownInterfaceText(outcome) << '\n' << kMoreHelp;
                return kExitUsage;
            case SearchEnd::kInterrupted:
                // Half a round's answers would make units look gone.
                return kExitFound;
            // A search with nothing to ask also goes on from here, since a network that is down
            // should not end a watch.
            default:
                break;
        }
        TellLimits(outcome, err, toldSources, toldUnitLimit);
        // A network that is down is told once, and again once requests go out.
        const bool failing = NoRequestSent(outcome) || outcome.end == SearchEnd::kNothingToAsk;
        // Speaks just when the state changes. `sendsFailing` starts as false, so a first round
        // that works prints nothing, and an outage of ten rounds gives one message at its start
        // and one at its end.
        if (failing != sendsFailing) {
            sendsFailing = failing;
            err << kProgram << ": "
                << (!failing ? std::string("requests are sent again")
                    : outcome.end == SearchEnd::kNothingToAsk
                        ? std::string("no interface asked for carries an IPv4 address now")
                        : NoRequestSentText(outcome))
                << '\n';
        }
        // A round that could send nothing says nothing of the units: none of
        // them goes for it.
        const std::vector<WatchEvent> events = units.Round(outcome.units, !failing);
        if (units.UnitLimitReached() && !toldWatchLimit) {
            toldWatchLimit = true;
            err << kProgram << ": unit limit reached: only " << CDataManage::kMaxUnits
                << " units are watched, later ones are not\n";
        }
        // Taken once, so the events of a round and its metrics carry the same time.
        const std::int64_t time = platform::NowMillis();
        for (const WatchEvent& event : events) {
            out << (watch.stream ? FormatEventJson(event, time) : FormatEventLine(event));
            // Picks the counter by reference so that one increment serves the three kinds. A kind
            // that is neither appeared nor changed counts as gone.
            std::int64_t& count = event.kind == WatchEventKind::kAppeared  ? snapshot.appeared
                                  : event.kind == WatchEventKind::kChanged ? snapshot.changed
                                                                           : snapshot.gone;
            ++count;
        }
        int writeError = 0;
        // Flushing each round lets a reader on a pipe see the events at once, and a reader that
        // has gone ends the watch here instead of leaving it to search for nobody.
        if (!FlushOk(out, writeError)) {
            err << kProgram << ": cannot write the events" << ErrnoSuffix(writeError) << '\n';
            return kExitOutputError;
        }
        const std::vector<DeviceInfo> present = units.Present();
        // Has to run before `known` is copied into the snapshot, so that a unit seen for the first
        // time is in this round's file already.
        for (const DeviceInfo& unit : present) {
            learn(unit.mac);
        }
        snapshot.present = present;
        snapshot.known = known;
        snapshot.searchOk = SearchSucceeded(outcome);
        snapshot.searchMs = outcome.elapsedMs;
        snapshot.endUnixMs = time;
        // A failed round keeps the time of the last good one, so a reader of the metrics can tell
        // how old the last full answer is.
        snapshot.lastSuccessUnixMs = snapshot.searchOk ? time : snapshot.lastSuccessUnixMs;
        // These add up over the life of the watch, unlike the search time above, which describes
        // just the latest round.
        snapshot.requestsSent += outcome.sendsOk;
        snapshot.requestsFailed += outcome.sendsFailed;
        ++snapshot.rounds;
        if (!watch.metricsFile.empty() && !WriteMetricsFile(watch.metricsFile, snapshot, err)) {
            return kExitOutputError;
        }
        if (watch.afterRound) {
            watch.afterRound(round);
        }
        // Searches never overlap: a round that ran past the next start skips
        // the slots it ran into and waits for the next free one.
        const std::int64_t now = platform::SteadyMillis();
        // The division rounds up to the next free slot. With an interval of 60000, a round ending
        // 5000 ms after the origin gives slot 1. One ending at 61000 gives (61000 + 59999) / 60000
        // = 2, so the start at 60000 is skipped and the next is at 120000. The max moves on by at
        // least one slot. An interval of 0 avoids the division and leaves no wait between rounds.
        slot = watch.intervalMs > 0
                   ? std::max(slot + 1, (now - origin + watch.intervalMs - 1) / watch.intervalMs)
                   : slot + 1;
        nextStart = origin + slot * watch.intervalMs;
    }
    return kExitFound;
}

namespace {

// Runs one search and compares it with the inventory. Problems met on the way go out as an UNKNOWN
// status line on `out`, because a monitoring system reads that line; exceptions are left to
// RunFind, which turns them into the same status.
int RunExpect(const FindOptions& options, const FindEnvironment& env, std::ostream& out,
              std::ostream& err) {
    // Taken before the inventory is read, so that the reading counts against the budget and in the
    // reported time.
    const std::int64_t start = platform::SteadyMillis();
    const std::int64_t budgetMs = std::int64_t{options.timeoutS} * 1000;
    const auto unknown = [&out](const std::string& why) {
        out << UnknownStatusLine(why) << std::flush;
        return kPluginUnknown;
    };
    std::string why;
    // Reading and interpreting are separate steps so that the message can tell a file that cannot
    // be read from one whose content is no use.
    const auto text = ReadInventoryText(options.expectFile, why);
    if (!text) {
        return unknown("cannot read the inventory " + options.expectFile + ": " + why);
    }
    auto inventory = ReadInventory(*text, why);
    if (!inventory) {
        return unknown("the inventory " + options.expectFile + " cannot be used: " + why);
    }
    ExpectSettings settings;
    // Narrows the inventory to the units named by --mac, in the order given. An address given
    // twice is taken once, or its unit would be counted twice. One that is not in the inventory
    // ends the check, since a mistyped address should not pass as OK.
    if (!options.macs.empty()) {
        std::vector<ExpectedUnit> chosen;
        for (const std::uint64_t mac : options.macs) {
            const auto it = std::find_if(inventory->begin(), inventory->end(),
                                         [mac](const ExpectedUnit& u) { return u.mac == mac; });
            if (it == inventory->end()) {
                return unknown("--mac " + discovery::FormatMac(mac) + " is not in the inventory " +
                               options.expectFile);
            }
            if (std::none_of(chosen.begin(), chosen.end(),
                             [mac](const ExpectedUnit& u) { return u.mac == mac; })) {
                chosen.push_back(*it);
            }
        }
        *inventory = std::move(chosen);
        // Tells the comparison to leave other answering units alone: the inventory was cut down,
        // so units that do belong to it would otherwise look new.
        settings.onlyExpected = true;
    }
    // An empty text means the option was not given and leaves the range unset. A text that is
    // present was accepted by ParseFindArgs before.
    if (!options.warning.empty()) {
        settings.warning = ParsePluginRange(options.warning, why);
    }
    if (!options.critical.empty()) {
        settings.critical = ParsePluginRange(options.critical, why);
    }
    settings.ignoreNew = options.ignoreNew;
    SearchConfig config = env.search;
    config.quick = options.fast;
    config.quickTiming.quietMs = options.quietMs;
    config.quickTiming.timeoutMs = options.timeoutS * 1000;
    config.interfaces = options.interfaces;
    config.targets = options.targets;
    // The whole check keeps to its budget: the wait for the port and the
    // search are cut short at its end.
    const std::int64_t deadline = start + budgetMs;
    // With 10000 ms allowed for the port and 3990 ms left of a 4 second budget, the wait becomes
    // 3990. A deadline already passed gives 0 instead of a negative wait.
    config.portWaitMs = static_cast<int>(
        std::clamp<std::int64_t>(deadline - platform::SteadyMillis(), 0, config.portWaitMs));
    std::atomic<bool> timedOut{false};
    // `timedOut` is held by reference and must outlive the search; the deadline and the caller's
    // callback are copied. The deadline is tested first, so a stop noticed after it is reported as
    // a timeout. The flag is needed because both causes end the search as kInterrupted.
    config.interrupted = [&timedOut, deadline, interrupted = env.search.interrupted] {
        if (platform::SteadyMillis() >= deadline) {
            timedOut.store(true);
            return true;
        }
        return interrupted && interrupted();
    };
    CProgressLine progress(err);
    if (env.showProgress) {
        config.progress = [&progress](const SearchProgress& p) { progress.Show(p); };
    }
    const SearchOutcome outcome = RunSearch(config);
    // Comes before the outcome is looked at, so that the bar is gone from the terminal when the
    // status line appears.
    progress.Clear();
    const std::string timedOutText = "timed out after " + std::to_string(options.timeoutS) + " s";
    switch (outcome.end) {
        case SearchEnd::kNotBound:
            return unknown(NotBoundText(outcome, config.localPort));
        case SearchEnd::kUnknownInterface:
            return unknown(UnknownInterfaceText(outcome));
        case SearchEnd::kInterrupted:
            return unknown(timedOut.load() ? timedOutText + " (--timeout)"
                                           : "the search was interrupted");
        default:
            break;
    }
    // With no request sent, the whole inventory would look missing and the check would turn
    // CRITICAL for a fault on this machine. UNKNOWN says that nothing was learned about the units.
    if (NoRequestSent(outcome)) {
        return unknown(NoRequestSentText(outcome));
    }
    settings.elapsedMs = platform::SteadyMillis() - start;
    const ExpectReport report = CompareWithInventory(*inventory, outcome.units, settings);
    out << report.text;
    int writeError = 0;
    // If the report did not get out, its status is not returned either, as an OK without its line
    // would mislead whoever reads it.
    if (!FlushOk(out, writeError)) {
        err << kProgram << ": cannot write the result" << ErrnoSuffix(writeError) << '\n';
        return kPluginUnknown;
    }
    return report.status;
}

}  // namespace

// Parses, then takes one of three paths: RunExpect for a check, RunWatch for a watch, or the
// single search below. The single search writes the list first, then the metrics, then the
// figures, and a failure at one step ends the run before the next.
int RunFind(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            const FindEnvironment& env) {
    // A watch given an inventory stays a watch, with the usual statuses.
    const bool expect = AsksFor(argc, argv, "--expect") && !AsksFor(argc, argv, "--watch");
    std::ostringstream usage;
    // For a check the messages are held back in `usage`, since their first line is also needed for
    // the status line. Help and version text goes to `out` in either case.
    const auto parsed = ParseFindArgs(argc, argv, out, expect ? usage : err);
    if (const int* status = std::get_if<int>(&parsed)) {
        if (expect && *status == kExitUsage) {
            // A plugin tells everything on its status line, a wrong option too.
            const std::string message = usage.str();
            err << message;
            // Takes the text up to the first line break, which leaves out the hint about --help.
            // With no line break, find returns npos and the whole message is used.
            out << UnknownStatusLine(message.substr(0, message.find('\n'))) << std::flush;
            return kPluginUnknown;
        }
        return *status;
    }
    const FindOptions& options = std::get<FindOptions>(parsed);
    if (!options.expectFile.empty() && options.watchS == 0) {
        // A plugin that stops without its status line leaves the monitoring
        // system guessing: whatever goes wrong still ends as UNKNOWN.
        try {
            return RunExpect(options, env, out, err);
        } catch (const std::exception& e) {
            out << UnknownStatusLine(std::string("the check failed: ") + e.what()) << std::flush;
            return kPluginUnknown;
        }
    }

    // Tried before the search, so that a path that cannot be written costs the
    // user no search, and without making or changing anything there; the
    // figures are written only at the end, so that a run that ends early
    // leaves an earlier file as it was.
    const bool statsToFile = !options.statsFile.empty() && options.statsFile != "-";
    if ((statsToFile && !CheckFile(options.statsFile, "figures", false, err)) ||
        (!options.metricsFile.empty() && !CheckFile(options.metricsFile, "metrics", true, err))) {
        return kExitOutputError;
    }

    SearchConfig config = env.search;
    config.quick = options.fast;
    config.quickTiming.quietMs = options.quietMs;
    config.quickTiming.timeoutMs = options.timeoutS * 1000;
    config.interfaces = options.interfaces;
    config.targets = options.targets;

    if (options.watchS > 0) {
        // Done only for a watch, which has to finish writing its round when it is told to end. The
        // environment may leave the callback empty.
        if (env.catchTerminate) {
            env.catchTerminate();
        }
        WatchSettings watch;
        watch.intervalMs = options.watchS * 1000;
        watch.goneAfter = options.goneAfter;
        watch.stream = options.stream;
        watch.metricsFile = options.metricsFile;
        if (!options.expectFile.empty()) {
            std::string why;
            auto text = ReadInventoryText(options.expectFile, why);
            // When the text could not be read, ReadInventory is skipped, so `why` still holds the
            // reason from the read.
            auto inventory = text ? ReadInventory(*text, why) : std::nullopt;
            if (!inventory) {
                err << kProgram << ": the inventory " << options.expectFile
                    << " cannot be used: " << why << '\n';
                return kExitUsage;
            }
            // Only the addresses are passed on: a watch does not compare the model, IP address or
            // firmware with the inventory.
            for (const ExpectedUnit& unit : *inventory) {
                watch.expected.push_back(unit.mac);
            }
        }
        return RunWatch(watch, config, out, err);
    }

    // Set on the worker thread when a streamed line cannot be written: the
    // search then ends at once, as nobody reads what it would find.
    std::atomic<bool> streamFailed{false};
    // The errno of the first failed write, kept here because errno belongs to each thread and the
    // main thread could not read the worker's.
    std::atomic<int> streamError{0};
    if (options.stream) {
        // The worker thread writes here; this thread reads `out` again only
        // after the search has stopped.
        config.newUnit = [&out, &streamFailed, &streamError](const discovery::ResultRow& row) {
            errno = 0;
            // exchange returns the old value, so the first failure alone stores its errno. Later
            // rows fail too, as the stream stays in error, and would replace the reason with 0.
            if (!(out << FormatJsonLine(row) << std::flush) && !streamFailed.exchange(true)) {
                streamError.store(errno);
            }
        };
        // Replaces the callback copied from the environment, so the original has to be called from
        // here or Ctrl+C would no longer end a streamed search.
        config.interrupted = [&streamFailed, interrupted = env.search.interrupted] {
            return streamFailed.load() || (interrupted && interrupted());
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
        err << kProgram << ": " << NotBoundText(outcome, config.localPort) << '\n';
        return kExitPortInUse;
    }
    if (outcome.end == SearchEnd::kUnknownInterface) {
        err << kProgram << ": " << UnknownInterfaceText(outcome) << '\n' << kMoreHelp;
        return kExitUsage;
    }
    // An interrupted search still goes on to list what it found. When the stream's failure caused
    // the end, this message is left out and the write error is reported below.
    if (outcome.end == SearchEnd::kInterrupted && !streamFailed.load()) {
        err << kProgram << ": search interrupted\n";
    }
    std::unordered_set<std::uint32_t> toldSources;
    bool toldUnitLimit = false;
    TellLimits(outcome, err, toldSources, toldUnitLimit);
    // Just a message: the run goes on, and if no unit is listed it ends with kExitNoneFound like
    // another empty search.
    if (NoRequestSent(outcome)) {
        err << kProgram << ": " << NoRequestSentText(outcome) << '\n';
    }
    // The units went out while the search ran, so only the closing line with their number is left
    // to write.
    if (options.stream) {
        out << FormatStreamEnd(outcome.units.size());
    } else {
        WriteRows(out, outcome.units, options.format);
    }
    int writeError = 0;
    // Checked before the metrics and figures are written, so a list that failed to go out leaves
    // both files untouched.
    if (!FlushOk(out, writeError)) {
        // A line the worker could not write holds the reason.
        err << kProgram << ": cannot write the list"
            << ErrnoSuffix(streamFailed.load() ? streamError.load() : writeError) << '\n';
        return kExitOutputError;
    }
    if (!options.metricsFile.empty()) {
        // A single run has no memory of earlier ones: the known units are exactly those that
        // answered, so no unit is written as absent.
        std::vector<std::uint64_t> known;
        for (const DeviceInfo& unit : outcome.units) {
            known.push_back(unit.mac);
        }
        MetricsSnapshot snapshot;
        snapshot.present = outcome.units;
        snapshot.known = known;
        snapshot.searchOk = SearchSucceeded(outcome);
        snapshot.searchMs = outcome.elapsedMs;
        snapshot.endUnixMs = platform::NowMillis();
        // A failed search leaves this at 0, as there is no earlier round whose time could be kept.
        snapshot.lastSuccessUnixMs = snapshot.searchOk ? snapshot.endUnixMs : 0;
        snapshot.requestsSent = outcome.sendsOk;
        snapshot.requestsFailed = outcome.sendsFailed;
        snapshot.rounds = 1;
        snapshot.appeared = static_cast<std::int64_t>(outcome.units.size());
        if (!WriteMetricsFile(options.metricsFile, snapshot, err)) {
            return kExitOutputError;
        }
    }
    if (statsToFile) {
        // errno is cleared first so that a reason from an earlier call is not reported. Closing
        // before the test matters, because buffered text may reach the disk only then and a full
        // disk would show up no sooner.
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
    // Comes last, so the metrics and figures are written for a search that found nothing as well.
    if (outcome.units.empty()) {
        err << kProgram << ": " << res::LoadString(res::IDS_NOT_FOUND_G20A_57L) << '\n';
        return kExitNoneFound;
    }
    return kExitFound;
}

}  // namespace findcli
