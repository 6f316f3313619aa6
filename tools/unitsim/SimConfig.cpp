/*
 * Turns the command line into a SimConfig plus an outcome that says whether to run, what to print
 * and which exit code to use. CLI11 writes plain settings straight into the config, while unit
 * sources land in locals and are expanded after parsing. Units are appended in a fixed order:
 * --unit, then --units, then --generate, and a --fault is laid over all of them last. Bad input
 * found at any stage is thrown as a CLI11 error, so one catch block turns it into text and an exit
 * code.
 */
#include "tools/unitsim/SimConfig.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/unitsim/Generate.h"

namespace {

constexpr const char* kProgram = "tarvo-unitsim";
// Bounds the delay and the jitter separately, so a reply waits at most 1,200,000 ms in total.
constexpr int kMaxDelayMs = 600'000;
// Large repeats can still meet the scheduler's kMaxPending: at 1000, a request answered by 4001
// units owes 4,001,000 replies and gets none.
constexpr int kMaxRepeat = 1000;
// Stays below the 16,777,216 distinct MACs GenerateUnits can make, so its own count limit is not
// reached from here.
constexpr std::uint32_t kMaxGenerate = 1'000'000;

const char* const kFooter = R"(Units:
  KIND     kind code: 128 TARVO-G20A, 129 TARVO-G20B, 130 TARVO-57L, 131 TARVO-57L(Sub block)
  MAC      12 hex digits, pairs may be separated by ':' or '-'
  VERSION  0xHHHH, or M.mm whose digits are the version's hex digits (1.37 = 0x0137)
  ADDR     the unit's IPv4 address; replies are sent from it, so it must be on a local
           interface (e.g. ip addr add 10.1.0.5/16 dev IFACE)
  FAULT    none, bad-magic, lower-magic, rev0101, kind127, kind132, short15, long17, silent
  A --units file holds one unit a line; '#' starts a comment.

A unit answers a request that reaches it as it would reach a real unit: sent to the
unit's own address, or, on the unit's own link, to its network's broadcast address or
to 255.255.255.255. It answers each 16-byte request that starts with "REPLY" and
carries request code 0 or its own kind's code (1 for 128, 2 for 129, 3 for 130, 4 for
131), from its own address to the requester's address and port. Prints "ready" once
every socket is bound.

Exit status: 0 after SIGINT or SIGTERM, 1 when a socket cannot be opened, 2 for a bad
argument.)";

// Appends the file's units to those already in the list. Failures are thrown as ValidationError,
// so it must be called inside ParseCommandLine's try block.
void ReadUnitsFile(const std::string& path, std::vector<SimUnit>& units) {
    std::error_code ec;
    // Tested first because opening a directory as a stream can succeed on some platforms. With ec
    // passed, a missing path yields false instead of throwing and is reported below as unreadable.
    if (std::filesystem::is_directory(path, ec)) {
        throw CLI::ValidationError("--units", path + " is a directory");
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open shows up here. An empty file does not: inserting no characters sets the fail
    // bit on text, not on in, so ParseUnitsText gets an empty string.
    if (!in) {
        throw CLI::ValidationError("--units", "cannot read " + path);
    }
    std::string error;
    if (!ParseUnitsText(text.str(), path, units, error)) {
        throw CLI::ValidationError("--units", error);
    }
}

}  // namespace

// Options bound to config are written during parsing, so after a failure config may be partly
// filled; use it only when the outcome's run is true.
ParseOutcome ParseCommandLine(int argc, const char* const* argv, SimConfig& config) {
    CLI::App app{
        "Simulated TARVO units that answer discovery requests like real ones, for\n"
        "tests, benchmarks and demonstrations without units.",
        kProgram};
    app.footer(kFooter);
    app.get_formatter()->column_width(34);
    app.set_version_flag("--version", std::string(kProgram) + " " + TARVO_VERSION,
                         "Print the version and exit");
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string(kProgram) + ": " + e.what() +
               "\nRun with --help for more information.\n";
    });

    std::vector<std::string> unitSpecs;
    std::string unitsFile;
    std::uint32_t generateCount = 0;
    std::string subnetText;
    std::string generateKind = "mixed";
    std::uint32_t addresses = 0;
    std::string faultName;
    bool printText = false;
    bool printJson = false;

    // capture_default_str copies the value config holds at this moment into the help text, so
    // defaults must be in place before the call.
    app.add_option("--port", config.port, "UDP port to listen on (all local addresses)")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    // A vector option would otherwise take several values after one flag; this way each --unit
    // takes exactly one.
    app.add_option("--unit", unitSpecs, "a unit; repeat for more")
        ->type_name("KIND,MAC,VERSION,ADDR[,FAULT]")
        ->allow_extra_args(false);
    app.add_option("--units", unitsFile, "read units from FILE, one a line")->type_name("FILE");
    auto* generate = app.add_option("--generate", generateCount, "add N generated units")
                         ->type_name("N")
                         ->check(CLI::Range(std::uint32_t{1}, kMaxGenerate));
    auto* subnet = app.add_option("--subnet", subnetText,
                                  "their addresses, from host .10 on (needed with --generate)")
                       ->type_name("A.B.C.D/P");
    auto* kind = app.add_option("--generate-kind", generateKind,
                                "their kind: 128..131, or mixed (128 and 130 alternating)")
                     ->type_name("KIND")
                     ->capture_default_str()
                     ->check(CLI::IsMember({"128", "129", "130", "131", "mixed"}));
    // The range applies only to a value that is given, so leaving the option out keeps 0, which
    // GenerateUnits reads as one address per unit. A /24 has 245 usable addresses, so 300 units
    // fit there only with --addresses 245 or less.
    auto* addressCap = app.add_option("--addresses", addresses,
                                      "use only M distinct addresses, shared round-robin")
                           ->type_name("M")
                           ->check(CLI::Range(std::uint32_t{1}, kMaxGenerate));
    app.add_option("--seed", config.timing.seed, "seed for generated units and for jitter")
        ->capture_default_str();
    app.add_option("--fault", faultName, "give every unit this fault (overrides FAULT fields)")
        ->type_name("NAME")
        ->check(CLI::IsMember(FaultNames()));
    app.add_option("--delay", config.timing.delayMs, "wait MS before each reply")
        ->type_name("MS")
        ->capture_default_str()
        ->check(CLI::Range(0, kMaxDelayMs));
    app.add_option("--jitter", config.timing.jitterMs, "add 0..MS at random to each reply's wait")
        ->type_name("MS")
        ->capture_default_str()
        ->check(CLI::Range(0, kMaxDelayMs));
    app.add_option("--repeat", config.timing.repeat, "replies per unit and request")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1, kMaxRepeat));
    app.add_option("--log", config.logPath,
                   "log requests and replies to FILE ('-' for standard error)")
        ->type_name("FILE");
    app.add_option("--count-requests", config.countPath,
                   "keep the number of datagrams received so far in FILE")
        ->type_name("FILE");
    auto* print = app.add_flag("--print-units", printText,
                               "print the units as KIND,MAC,VERSION,ADDR[,FAULT] and exit");
    auto* printJsonFlag =
        app.add_flag("--print-units-json", printJson, "print the units as a JSON array and exit");
    print->excludes(printJsonFlag);
    subnet->needs(generate);
    kind->needs(generate);
    addressCap->needs(generate);
    // Together with subnet->needs(generate) this makes the two options all or nothing.
    generate->needs(subnet);

    ParseOutcome outcome;
    std::ostringstream out;
    std::ostringstream err;
    try {
        // Also throws for --help and --version, which CLI11 treats as errors with exit code 0;
        // nothing below runs then.
        app.parse(argc, argv);
        for (const std::string& spec : unitSpecs) {
            std::string error;
            const auto unit = ParseUnitSpec(spec, error);
            if (!unit) {
                throw CLI::ValidationError("--unit", error);
            }
            config.units.push_back(*unit);
        }
        if (!unitsFile.empty()) {
            ReadUnitsFile(unitsFile, config.units);
        }
        // The option's range starts at 1, so 0 can only mean that --generate was not given.
        if (generateCount > 0) {
            GenerateOptions g;
            g.count = generateCount;
            if (const auto parsed = ParseSubnet(subnetText)) {
                g.subnet = *parsed;
            } else {
                throw CLI::ValidationError("--subnet",
                                           "\"" + subnetText + "\" is not A.B.C.D/P with P 0..32");
            }
            g.addresses = addresses;
            // IsMember has already limited the text to "mixed" or one of four numbers, so stoi
            // cannot throw here.
            g.kindCode = generateKind == "mixed" ? 0 : std::stoi(generateKind);
            g.seed = config.timing.seed;
            std::string error;
            if (!GenerateUnits(g, config.units, error)) {
                throw CLI::ValidationError("--generate", error);
            }
        }
        // Has to follow all three unit sources, or units added later would keep their own fault.
        if (!faultName.empty()) {
            // Dereferenced without a test: the option accepts only FaultNames(), so ParseFault
            // must know every name in that list.
            const SimFault fault = *ParseFault(faultName);
            for (SimUnit& u : config.units) {
                u.fault = fault;
            }
        }
        config.print =
            printText ? PrintMode::kText : (printJson ? PrintMode::kJson : PrintMode::kNone);
        // Reached only when parsing, unit loading and generation have all succeeded.
        outcome.run = true;
    } catch (const CLI::ParseError& e) {
        // Writes help and version text to out and failure messages to err, and returns CLI11's own
        // code for the error.
        const int code = app.exit(e, out, err);
        // CLI11 uses a different nonzero code for each kind of error; they are folded into one.
        outcome.exitCode = code == 0 ? 0 : kExitBadArgument;
    }
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}
