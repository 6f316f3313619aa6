// tarvo-find's entry point: the terminal and the interrupt; the rest is in the library.
#include <iostream>

#include "cli/FindCli.h"
#include "platform/StopSignal.h"
#include "platform/Terminal.h"

int main(int argc, char** argv) {
    // Ctrl+C ends the search and lists what was found; a second one ends the program.
    platform::CatchInterrupt();
    findcli::FindEnvironment env;
    env.search.interrupted = [] { return platform::InterruptRequested(); };
    env.showProgress = platform::StandardErrorIsTerminal();
    return findcli::RunFind(argc, argv, std::cout, std::cerr, env);
}
