#include "platform/SocketInit.h"

namespace platform {

// POSIX sockets need no start-up.
bool InitSockets() {
    return true;
}

}  // namespace platform
