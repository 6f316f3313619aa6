// tarvo-find's entry point: the terminal and the interrupt; the rest is in the library.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "cli/FindCli.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    // A second Ctrl+C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnInterrupt);
    findcli::FindEnvironment env;
    env.search.interrupted = [] { return g_interrupted != 0; };
    env.showProgress = StandardErrorIsTerminal();
    return findcli::RunFind(argc, argv, std::cout, std::cerr, env);
}
