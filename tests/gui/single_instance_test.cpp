// The single-instance rule with real copies of the program, each with the same
// private home and runtime folders, on the test's X display.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <wx/process.h>
#include <wx/utils.h>

#include "GuiTestSupport.h"

#ifndef TARVO_LISTER_PATH
#error "TARVO_LISTER_PATH must name the tarvo-lister program"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kStartTimeoutMs = 20000;

class Copy : public wxProcess {
public:
    // Starts the program with HOME at `home` and XDG_RUNTIME_DIR at `runtime`.
    Copy(const fs::path& home, const fs::path& runtime) {
        wxExecuteEnv env;
        wxGetEnvMap(&env.env);
        env.env["HOME"] = home.string();
        env.env["XDG_RUNTIME_DIR"] = runtime.string();
        const char* const argv[] = {TARVO_LISTER_PATH, nullptr};
        m_pid = wxExecute(argv, wxEXEC_ASYNC, this, &env);
    }

    ~Copy() override {
        if (!m_ended && m_pid > 0) {
            wxProcess::Kill(static_cast<int>(m_pid), wxSIGKILL);
            WaitUntil([this] { return m_ended; }, kStartTimeoutMs);
        }
    }

    long Pid() const { return m_pid; }
    bool Ended() const { return m_ended; }
    int Status() const { return m_status; }

    bool WaitEnded() {
        return WaitUntil([this] { return m_ended; }, kStartTimeoutMs);
    }

    // True while the program has its main window on the display.
    bool HasMainWindow() const {
        wxArrayString out;
        wxArrayString err;
        const wxString cmd = wxString::Format(
            "xdotool search --all --onlyvisible --pid %ld --name \"^TARVO lister$\"", m_pid);
        wxExecute(cmd, out, err, wxEXEC_SYNC | wxEXEC_NODISABLE);
        return !out.empty();
    }

    bool WaitMainWindow() const {
        return WaitUntil([this] { return m_ended || HasMainWindow(); }, kStartTimeoutMs) &&
               !m_ended;
    }

    // Chooses File > Exit from the keyboard, as a user would.
    void ExitFromTheMenu() const {
        const wxString win = wxString::Format(
            "$(xdotool search --all --onlyvisible --pid %ld --name '^TARVO lister$' | head -1)",
            m_pid);
        wxExecute(wxString::Format("sh -c \"xdotool windowfocus --sync %s key alt+f\"", win),
                  wxEXEC_SYNC | wxEXEC_NODISABLE);
        wxMilliSleep(300);
        wxExecute("xdotool key x", wxEXEC_SYNC | wxEXEC_NODISABLE);
    }

protected:
    void OnTerminate(int /*pid*/, int status) override {
        m_status = status;
        m_ended = true;
    }

private:
    long m_pid = 0;
    bool m_ended = false;
    int m_status = -1;
};

class SingleInstance : public testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("tarvo-gui-home-" + std::to_string(wxGetProcessId()));
        fs::remove_all(m_root);
        fs::create_directories(Home());
        fs::create_directories(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path Home() const { return m_root / "home"; }
    fs::path Runtime() const { return m_root / "run"; }
    std::unique_ptr<Copy> Start() const { return std::make_unique<Copy>(Home(), Runtime()); }

    // What a lock of process ids would see once the id of a dead copy belongs to
    // a live process of the same user: every file left behind names one.
    void NameALiveProcessInEveryFileLeft() const {
        for (const fs::path& dir : {Home(), Runtime()}) {
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                if (entry.is_regular_file()) {
                    std::ofstream(entry.path(), std::ios::trunc) << wxGetProcessId() << "\n";
                }
            }
        }
    }

    fs::path m_root;
};

}  // namespace

TEST_F(SingleInstance, ASecondCopyEndsAtOnceAndANewOneStartsAfterTheFirst) {
    auto first = Start();
    ASSERT_GT(first->Pid(), 0);
    ASSERT_TRUE(first->WaitMainWindow());

    // The second copy ends by itself, quietly: a window or a message would keep it running.
    auto second = Start();
    ASSERT_GT(second->Pid(), 0);
    ASSERT_TRUE(second->WaitEnded());
    EXPECT_EQ(second->Status(), 0);
    EXPECT_FALSE(first->Ended());
    EXPECT_TRUE(first->HasMainWindow());

    // The first copy is killed outright; whatever it left behind, even a file
    // naming a live process, does not stop the next.
    wxProcess::Kill(static_cast<int>(first->Pid()), wxSIGKILL);
    ASSERT_TRUE(first->WaitEnded());
    NameALiveProcessInEveryFileLeft();
    // The program keeps no files in the home folder.
    EXPECT_TRUE(fs::is_empty(Home()));

    auto third = Start();
    ASSERT_TRUE(third->WaitMainWindow());

    // Ending through File > Exit gives the name up.
    third->ExitFromTheMenu();
    ASSERT_TRUE(third->WaitEnded());
    EXPECT_EQ(third->Status(), 0);

    auto fourth = Start();
    EXPECT_TRUE(fourth->WaitMainWindow());
}
