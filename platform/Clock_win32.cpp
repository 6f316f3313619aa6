/*
 * Reads the time and sleeps through Windows' own calls.
 */
#include <windows.h>

#include <ctime>

#include "platform/Clock.h"

namespace platform {

std::int64_t NowSeconds() {
    return static_cast<std::int64_t>(_time64(nullptr));
}

std::int64_t NowMillis() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    // 100 ns ticks since 1601; 11,644,473,600 s lie between 1601 and 1970.
    return ticks / 10'000 - 11'644'473'600'000;
}

std::int64_t SteadyMillis() {
    // Counts from the system's start and moves in steps of some 10 to 16 ms.
    return static_cast<std::int64_t>(GetTickCount64());
}

void SleepMs(int ms) {
    // Uncapped, -1 would become 0xFFFFFFFF, which is INFINITE: a sleep without end.
    Sleep(static_cast<DWORD>(ms < 0 ? 0 : ms));
}

}  // namespace platform
