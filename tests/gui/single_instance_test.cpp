// The single-instance rule with real copies of the program, each with the same
// private home folder, on the test's X display.
#include <filesystem>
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
    // Starts the program with HOME at `home`.
    explicit Copy(const fs::path& home) {
        wxExecuteEnv env;
        wxGetEnvMap(&env.env);
        env.env["HOME"] = home.string();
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
        m_home = fs::temp_directory_path() / ("tarvo-gui-home-" + std::to_string(wxGetProcessId()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
    }
    void TearDown() override { fs::remove_all(m_home); }

    fs::path m_home;
};

}  // namespace

TEST_F(SingleInstance, ASecondCopyEndsAtOnceAndANewOneStartsAfterTheFirst) {
    auto first = std::make_unique<Copy>(m_home);
    ASSERT_GT(first->Pid(), 0);
    ASSERT_TRUE(first->WaitMainWindow());

    // The second copy ends by itself, quietly: a window or a message would keep it running.
    Copy second(m_home);
    ASSERT_GT(second.Pid(), 0);
    ASSERT_TRUE(second.WaitEnded());
    EXPECT_EQ(second.Status(), 0);
    EXPECT_FALSE(first->Ended());
    EXPECT_TRUE(first->HasMainWindow());

    // The first copy dies without cleaning up; its lock does not stop the next.
    wxProcess::Kill(static_cast<int>(first->Pid()), wxSIGTERM);
    ASSERT_TRUE(first->WaitEnded());

    Copy third(m_home);
    ASSERT_TRUE(third.WaitMainWindow());

    // Ending through File > Exit gives the name up.
    third.ExitFromTheMenu();
    ASSERT_TRUE(third.WaitEnded());
    EXPECT_EQ(third.Status(), 0);

    Copy fourth(m_home);
    EXPECT_TRUE(fourth.WaitMainWindow());
}
