#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/InstanceLock.h"

namespace {

namespace fs = std::filesystem;
using State = platform::InstanceLock::State;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = old != nullptr ? old : "";
        m_hadRuntime = old != nullptr;
        m_dir = fs::temp_directory_path() / ("tarvo-lock-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadRuntime) {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndFreeAgainOnceReleased) {
    {
        platform::InstanceLock first("TARVOlisterTest");
        ASSERT_EQ(first.GetState(), State::kHeld);
        platform::InstanceLock second("TARVOlisterTest");
        EXPECT_EQ(second.GetState(), State::kHeldElsewhere);
        platform::InstanceLock other("TARVOlisterOther");
        EXPECT_EQ(other.GetState(), State::kHeld);
    }
    platform::InstanceLock again("TARVOlisterTest");
    EXPECT_EQ(again.GetState(), State::kHeld);
}

TEST_F(InstanceLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    const fs::path target = m_dir / "elsewhere";
    fs::create_symlink(target, m_dir / "TARVOlisterTest.lock");
    platform::InstanceLock lock("TARVOlisterTest");
    EXPECT_EQ(lock.GetState(), State::kUnavailable);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
