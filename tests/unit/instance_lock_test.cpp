/*
 * Checks the lock through its states alone: while one object holds a name, a second object for
 * that name is turned away and another name stays free; leaving the holder's scope frees the name
 * again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/InstanceLock.h"

namespace {

using State = platform::InstanceLock::State;

// A name no other run of the tests uses at the same time.
std::string UniqueName(const char* what) {
    return std::string("TARVOlisterTest-") + what + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(InstanceLock, OneHolderAtATimeAndFreeAgainOnceReleased) {
    const std::string name = UniqueName("one");
    {
        platform::InstanceLock first(name);
        ASSERT_EQ(first.GetState(), State::kHeld);
        // Both objects live in one process, so a lock granted per process would let this one
        // through.
        platform::InstanceLock second(name);
        EXPECT_EQ(second.GetState(), State::kHeldElsewhere);
        platform::InstanceLock other(UniqueName("other"));
        EXPECT_EQ(other.GetState(), State::kHeld);
    }
    platform::InstanceLock again(name);
    EXPECT_EQ(again.GetState(), State::kHeld);
}

}  // namespace
