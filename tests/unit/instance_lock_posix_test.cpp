// Where the lock file lives on a POSIX system, and what it refuses to use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadRuntime) {
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(m_dir);
        fs::remove(TempLock());
    }

    // A name no other test run uses at the same time, and where its lock
    // file goes when there is no runtime folder to trust.
    std::string Name() const { return "TARVOlisterTest-" + std::to_string(getpid()); }
    fs::path RuntimeLock() const { return m_dir / (Name() + ".lock"); }
    fs::path TempLock() const {
        return fs::path("/tmp") / (Name() + "-" + std::to_string(getuid()) + ".lock");
    }

    fs::path m_dir;
    std::string m_oldRuntime;
    bool m_hadRuntime = false;
};

TEST_F(InstanceLockPosix, TheLockFileLivesInTheRuntimeFolder) {
    platform::InstanceLock lock(Name());
    ASSERT_EQ(lock.GetState(), State::kHeld);
    EXPECT_TRUE(fs::is_regular_file(RuntimeLock()));
    EXPECT_FALSE(fs::exists(TempLock()));
}

TEST_F(InstanceLockPosix, ALinkInPlaceOfTheLockFileIsNotUsed) {
    // A symbolic link is not followed, and a second hard link to another file
    // is not locked: either could name a file another user holds.
    const fs::path target = m_dir / "elsewhere";
    fs::create_symlink(target, RuntimeLock());
    {
        platform::InstanceLock lock(Name());
        EXPECT_EQ(lock.GetState(), State::kUnavailable);
        EXPECT_FALSE(fs::exists(target));
    }
    fs::remove(RuntimeLock());
    std::ofstream(target).put('\n');
    fs::create_hard_link(target, RuntimeLock());
    platform::InstanceLock lock(Name());
    EXPECT_EQ(lock.GetState(), State::kUnavailable);
}

// A runtime folder that is not the user's alone is not used: the lock goes to
// the shared temporary folder, as when none is set, and still works there.
TEST_F(InstanceLockPosix, ARuntimeFolderNotPrivateToTheUserIsPassedOver) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path&)> spoil;  // false: cannot be made here
    };
    const Case cases[] = {
        {"unset", [](const fs::path&) { return unsetenv("XDG_RUNTIME_DIR") == 0; }},
        {"readable by all (0755)", [](const fs::path& d) { return chmod(d.c_str(), 0755) == 0; }},
        {"writable by all (01777)", [](const fs::path& d) { return chmod(d.c_str(), 01777) == 0; }},
        {"open to the group (0770)", [](const fs::path& d) { return chmod(d.c_str(), 0770) == 0; }},
        {"another user's", [](const fs::path& d) { return chown(d.c_str(), 65534, 65534) == 0; }},
        {"a file, not a folder",
         [](const fs::path& d) {
             fs::remove_all(d);
             std::ofstream(d).put('\n');
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (!c.spoil(m_dir)) {
            // Giving a folder away needs root.
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made by this user\n";
            continue;
        }
        {
            platform::InstanceLock first(Name());
            ASSERT_EQ(first.GetState(), State::kHeld);
            EXPECT_TRUE(fs::is_regular_file(TempLock()));
            EXPECT_FALSE(fs::is_directory(m_dir) && fs::exists(RuntimeLock()));
            platform::InstanceLock second(Name());
            EXPECT_EQ(second.GetState(), State::kHeldElsewhere);
        }
        fs::remove(TempLock());
    }
}

}  // namespace
