#include "platform/SocketInit.h"

#include <winsock2.h>

#include <cstdlib>

namespace platform {

namespace {

void CleanupSockets() {
    WSACleanup();
}

}  // namespace

// Windows Sockets 1.1 is all the programs ask for.
bool InitSockets() {
    static const bool started = [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
            return false;
        }
        std::atexit(&CleanupSockets);
        return true;
    }();
    return started;
}

}  // namespace platform
