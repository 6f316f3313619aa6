// What the tools need to know of their terminal.
#pragma once

namespace platform {

// True when standard error goes to a terminal, where a progress line may be
// rewritten in place.
bool StandardErrorIsTerminal();

}  // namespace platform
