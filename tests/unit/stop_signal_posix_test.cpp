// Ctrl+C as tarvo-find meets it: the signal lands on whichever thread the
// system picks (the search worker as often as not) while the main thread
// polls the flag.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/StopSignal.h"

TEST(StopSignal, InterruptOnAnotherThreadIsSeenByThePoller) {
    ASSERT_TRUE(platform::CatchInterrupt());
    EXPECT_FALSE(platform::InterruptRequested());
    std::thread other([] { std::raise(SIGINT); });
    // Bounded by the test's own time-out: the flag is set before raise returns.
    while (!platform::InterruptRequested()) {
        std::this_thread::yield();
    }
    other.join();
    EXPECT_TRUE(platform::InterruptRequested());
}
