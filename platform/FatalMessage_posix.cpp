/*
 * Writes the message to standard error, which is unbuffered by default.
 */
#include <cstdio>

#include "platform/FatalMessage.h"

namespace platform {

void ShowFatalMessage(const std::string& /*caption*/, const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace platform
