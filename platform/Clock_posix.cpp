/*
 * Reads the standard library's clocks, cutting to whole units: 1,999 ms gives 1 s.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

std::int64_t NowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t NowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SteadyMillis() {
    using namespace std::chrono;
    // The starting point is arbitrary, so only the difference between two readings means anything.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace platform
