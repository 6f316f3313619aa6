#include <windows.h>

#include <ctime>

#include "platform/Clock.h"

namespace platform {

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(_time64(nullptr));
}

std::int64_t SteadyMillis() {
    return static_cast<std::int64_t>(GetTickCount64());
}

void SleepMs(int ms) {
    Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
}

}  // namespace platform
