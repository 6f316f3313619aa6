// tarvo-find's entry point: the terminal and the interrupt; the rest is in the library.
#include <iostream>
#include <string>
#include <vector>

#include "cli/FindCli.h"
#include "platform/InUseSign.h"
#include "platform/StopSignal.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
    // The setup and its uninstaller look for it (installer.nsi) and change
    // nothing while a copy runs, from a script or a scheduled task as much as
    // from a console.
    platform::PutUpInUseSign("tarvo-find");
    // Adapter names may lie outside ASCII: they are UTF-8 here, on the command
    // line (--interface) as in what is printed.
    platform::UseUtf8Console();
    const std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
    std::vector<const char*> utf8Argv;
    for (const std::string& arg : args) {
        utf8Argv.push_back(arg.c_str());
    }
    // Ctrl+C ends the search and lists what was found; a second one ends the program.
    platform::CatchInterrupt();
    // A reader that has gone (`| head -1`) is an output that cannot be
    // written, told by exit status 4 like a full disk, not a death by SIGPIPE.
    platform::IgnoreBrokenPipe();
    findcli::FindEnvironment env;
    env.search.interrupted = [] { return platform::InterruptRequested(); };
    // A watch runs as a service, which is stopped by SIGTERM.
    env.catchTerminate = [] { platform::CatchTerminate(); };
    env.showProgress = platform::StandardErrorIsTerminal();
    return findcli::RunFind(static_cast<int>(utf8Argv.size()), utf8Argv.data(), std::cout,
                            std::cerr, env);
}
