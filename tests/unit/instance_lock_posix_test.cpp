// Where the lock file lives on a POSIX system, and what it refuses to follow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/InstanceLock.h"

namespace {

namespace fs = std::filesystem;
using State = platform::InstanceLock::State;

class InstanceLockPosix : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = old != nullptr;
        m_oldRuntime = m_hadRuntime ? old : "";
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

TEST_F(InstanceLockPosix, TheLockFileLivesInTheRuntimeFolder) {
    platform::InstanceLock lock("TARVOlisterTest");
    ASSERT_EQ(lock.GetState(), State::kHeld);
    EXPECT_TRUE(fs::is_regular_file(m_dir / "TARVOlisterTest.lock"));
}

TEST_F(InstanceLockPosix, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    const fs::path target = m_dir / "elsewhere";
    fs::create_symlink(target, m_dir / "TARVOlisterTest.lock");
    platform::InstanceLock lock("TARVOlisterTest");
    EXPECT_EQ(lock.GetState(), State::kUnavailable);
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
