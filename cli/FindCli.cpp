#include "cli/FindCli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

namespace findcli {

namespace {

constexpr const char* kProgram = "tarvo-find";
constexpr const char* kSearchingText = "Searching TARVO-G20A and TARVO-57L.";
constexpr const char* kNotFoundText =
    "TARVO-G20A and TARVO-57L is not found. Please check these connection.";
constexpr int kBarWidth = 28;

// One line on standard error, rewritten in place while the search runs.
class CProgressLine {
public:
    explicit CProgressLine(std::ostream& err) : m_err(err) {}

    void Show(const SearchProgress& p) {
        const std::int64_t filled = p.tickLimit > 0 ? p.ticks * kBarWidth / p.tickLimit : 0;
        std::string line = kSearchingText;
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

}  // namespace

std::variant<FindOptions, int> ParseFindArgs(int argc, const char* const* argv, std::ostream& out,
                                             std::ostream& err) {
    CLI::App app(
        "Lists the TARVO-G20A and TARVO-57L units on the local IPv4 networks with their\n"
        "MAC address, local URL and firmware version. The search takes up to 7 seconds\n"
        "for each local network; Ctrl+C ends it early and lists what was found.",
        kProgram);
    app.get_formatter()->column_width(14);
    app.set_version_flag("--version", std::string(kProgram) + " " + TARVO_VERSION,
                         "Print the version and exit");
    bool json = false;
    bool csv = false;
    app.add_flag("--json", json,
                 "Print one JSON array of objects with the keys model, mac, ip, url, firmware");
    app.add_flag("--csv", csv, "Print CSV: the line model,mac,ip,url,firmware, then one per unit");
    app.footer(
        "Exit status: 0 when at least one unit was listed, 1 when none was,\n"
        "2 for a usage error, 3 when UDP port 12104 cannot be bound.");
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
    if (json && csv) {
        err << kProgram << ": --json and --csv cannot be used together\n"
            << "Run with --help for more information.\n";
        return kExitUsage;
    }
    FindOptions options;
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

    SearchConfig config = env.search;
    CProgressLine progress(err);
    if (env.showProgress) {
        config.progress = [&progress](const SearchProgress& p) { progress.Show(p); };
    }
    const SearchOutcome outcome = RunSearch(config);
    progress.Clear();

    if (outcome.end == SearchEnd::kNotBound) {
        err << kProgram << ": cannot bind UDP port " << config.localPort << ": "
            << (outcome.addressInUse ? "another program is using it" : outcome.bindError) << '\n';
        return kExitPortInUse;
    }
    if (outcome.end == SearchEnd::kInterrupted) {
        err << kProgram << ": search interrupted\n";
    }
    out << FormatRows(outcome.rows, options.format) << std::flush;
    if (outcome.rows.empty()) {
        err << kNotFoundText << '\n';
        return kExitNoneFound;
    }
    return kExitFound;
}

}  // namespace findcli
