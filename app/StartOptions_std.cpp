// GTK and the other systems' toolkits: the command line's own options,
// answered on the standard streams.
#include <iostream>
#include <string_view>

#include "app/StartOptions.h"

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: tarvo-lister [OPTION]... [FILE]\n"
    "Finds the TARVO-G20A and TARVO-57L units on the local IPv4 networks and lists them\n"
    "in a window: model, MAC address, local URL and firmware version. Press Find (or\n"
    "File > Find); a click on a row opens the unit's page in the browser, a right click\n"
    "copies its URL. Ctrl+C copies the selected rows, tab-separated; File > Save List\n"
    "As writes every row to a CSV or JSON file in tarvo-find's --csv or --json form.\n"
    "Only one copy runs at a time: a second one ends at once. A FILE is accepted and\n"
    "ignored: the program keeps no files of its own.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit\n"
    "  --version      Print the version and exit\n"
    "  --display=DISPLAY, --name=NAME, --class=CLASS, --gtk-module=MODULES,\n"
    "  --g-fatal-warnings, --gdk-debug=FLAGS, --gdk-no-debug=FLAGS,\n"
    "  --gtk-debug=FLAGS, --gtk-no-debug=FLAGS\n"
    "                 GTK's own options, passed on to GTK\n";

// GTK's own options, which it takes off the command line when it starts.
constexpr std::string_view kToolkitOptions[] = {
    "--display",   "--name",         "--class",     "--gtk-module",
    "--gdk-debug", "--gdk-no-debug", "--gtk-debug", "--gtk-no-debug",
};

}  // namespace

// Answers --help and --version, and turns down an unknown option, before the
// toolkit starts: none of them needs a display.
std::optional<int> ReadStartOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << kProgramName << " " << TARVO_VERSION << "\n";
            return 0;
        }
        if (arg.size() < 2 || arg[0] != '-' || arg == "--g-fatal-warnings") {
            continue;
        }
        bool toolkit = false;
        for (std::string_view option : kToolkitOptions) {
            if (arg == option) {
                ++i;  // its value is the next argument
                toolkit = true;
            } else if (arg.size() > option.size() && arg.substr(0, option.size()) == option &&
                       arg[option.size()] == '=') {
                toolkit = true;
            }
        }
        if (!toolkit) {
            std::cerr << kProgramName << ": unknown option " << arg << "\n" << kUsage;
            return kExitUsage;
        }
    }
    return std::nullopt;
}
