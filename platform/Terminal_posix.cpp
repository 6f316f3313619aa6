#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Terminal.h"

namespace platform {

bool StandardErrorIsTerminal() {
    return isatty(fileno(stderr)) != 0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    // The terminal passes the bytes as typed; a UTF-8 locale gives UTF-8.
    return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8Console() {}

void IgnoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace platform
