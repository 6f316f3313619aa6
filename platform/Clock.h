// Time as the search worker sees it.
#pragma once

#include <cstdint>

namespace platform {

// System time in whole seconds since 1970. It can jump when the clock is set.
std::int64_t NowSeconds();

// System time in milliseconds since 1970, for the times the tools print.
std::int64_t NowMillis();

// A steady clock in milliseconds, for the tools' deadlines and measurements.
std::int64_t SteadyMillis();

void SleepMs(int ms);

}  // namespace platform
