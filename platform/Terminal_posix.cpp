#include <unistd.h>

#include <cstdio>

#include "platform/Terminal.h"

namespace platform {

bool StandardErrorIsTerminal() {
    return isatty(fileno(stderr)) != 0;
}

}  // namespace platform
