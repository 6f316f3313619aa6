// Clicks on the rows of the device list: a left click opens the row's URL in
// the browser, a right click copies it to the clipboard and says so.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "ClipboardTestSupport.h"
#include "GuiTestSupport.h"
#include "discovery/DisplayText.h"
#include "res/Resources.h"
#include "ui/Browser.h"

namespace {

namespace fs = std::filesystem;

// The stand-in browser: a script installed as the handler of http URLs
// through the XDG settings, which writes the number of its arguments and its
// first argument to a log, one launch a line. GIO reads the XDG folders once,
// when GTK starts, so they are set up before main().
struct StandInBrowser {
    fs::path root;
    fs::path log;
    // A file that a shell running the URL's text would create.
    fs::path shellSentinel;

    StandInBrowser() {
        char pattern[] = "/tmp/tarvo-gui-xdg-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return;
        }
        root = pattern;
        log = root / "browser.log";
        shellSentinel = root / "shell-ran";
        const fs::path recorder = root / "recorder";
        std::ofstream(recorder) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string()
                                << "'\n";
        fs::permissions(recorder, fs::perms::owner_all);
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "config");
        std::ofstream(root / "data/applications/tarvo-recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
            << "Exec=" << recorder.string() << " %u\n"
            << "MimeType=x-scheme-handler/http;\n";
        std::ofstream(root / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=tarvo-recorder.desktop\n";
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }

    ~StandInBrowser() {
        if (!root.empty()) {
            std::error_code ignored;
            fs::remove_all(root, ignored);
        }
    }

    std::vector<std::string> Launches() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

const StandInBrowser g_browser;

const std::string kUrlA = discovery::MakeLocalUrl(0x00801234ABCDull, 0x0AC90105);
const std::string kUrlB = discovery::MakeLocalUrl(0x008012000001ull, 0x0AC90206);

// Rows made as Find makes them: kUrlA's unit, one that serves no page (a
// TARVO-G20A below 1.37), kUrlB's unit.
void FillRows(CDeviceListCtrl& list) {
    list.ClearRows();
    list.AppendUnits({Unit(kKind57L, 0x00801234ABCD, 0x0AC90105, 0x0100),
                      Unit(kKindG20A, 0x008012345678, 0x0AC90106, 0x0136),
                      Unit(kKind57L, 0x008012000001, 0x0AC90206, 0x0205)});
}

// Where a click on a row lands, in the coordinates of the window that takes
// the clicks on rows; `below` rows further down for a click past the last row.
wxPoint RowPoint(const CTARVOlisterView& view, long item, int below = 0) {
    const wxRect rect = view.m_listDevices->RowRect(item);
    EXPECT_FALSE(rect.IsEmpty()) << "row " << item;
    return {rect.x + 30, rect.y + rect.height / 2 + below * rect.height};
}

// A mouse click as the toolkit delivers it: button down, then up.
void Click(const CTARVOlisterView& view, const wxPoint& at, bool right) {
    wxWindow* rows = &view.m_listDevices->ClickWindow();
    const wxEventType types[] = {right ? wxEVT_RIGHT_DOWN : wxEVT_LEFT_DOWN,
                                 right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP};
    for (const wxEventType type : types) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(rows);
        rows->HandleWindowEvent(event);
    }
}

// Fails the test on any modal dialog and answers it, so nothing waits for a user.
class NoDialogs : public wxModalDialogHook {
public:
    NoDialogs() { Register(); }
    ~NoDialogs() override { Unregister(); }

protected:
    int Enter(wxDialog* dlg) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dlg);
        ADD_FAILURE() << "unexpected dialog: "
                      << (box ? box->GetMessage() : dlg->GetTitle()).utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// One box of the view: caption, text, icon and the OK button alone, owned by
// the view's window. `atShow` runs while the box is up.
class ExpectViewMessage : public wxExpectModal<wxMessageDialog> {
public:
    ExpectViewMessage(const CTARVOlisterView& view, unsigned int captionId, unsigned int textId,
                      long icon, std::function<void()> atShow = {})
        : wxExpectModal<wxMessageDialog>(wxID_OK),
          m_owner(wxGetTopLevelParent(const_cast<CTARVOlisterView*>(&view))),
          m_caption(res::LoadString(captionId)),
          m_text(res::LoadString(textId)),
          m_icon(icon),
          m_atShow(std::move(atShow)) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetCaption(), m_caption);
        EXPECT_EQ(dlg->GetMessage(), m_text);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & wxICON_MASK, m_icon);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL | wxHELP), 0);
        EXPECT_EQ(dlg->GetParent(), m_owner);
        if (m_atShow) {
            m_atShow();
        }
        return wxExpectModal<wxMessageDialog>::OnInvoked(dlg);
    }

private:
    wxWindow* m_owner;
    std::string m_caption;
    std::string m_text;
    long m_icon;
    std::function<void()> m_atShow;
};

// A clipboard that fails as told and records what it was asked to do.
struct FakeClipboard : CClipboard {
    int openFailures = 0;
    bool emptyWorks = true;
    bool setWorks = true;

    int opens = 0;
    int empties = 0;
    int closes = 0;
    bool isOpen = false;
    const wxWindow* owner = nullptr;
    std::vector<std::string> texts;

    bool Open(wxWindow& window) override {
        ++opens;
        owner = &window;
        if (opens <= openFailures) {
            return false;
        }
        isOpen = true;
        return true;
    }
    bool Empty() override {
        ++empties;
        return emptyWorks;
    }
    bool SetText(const std::string& text) override {
        if (setWorks) {
            texts.push_back(text);
        }
        return setWorks;
    }
    void Close() override {
        ++closes;
        isOpen = false;
    }
};

class RowActionsTest : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        ASSERT_FALSE(g_browser.root.empty());
        fs::remove(g_browser.log);
        FillRows(*m_view->m_listDevices);
        // GTK places new rows when it next lays the list out; clicks land on
        // the rows where they stand on screen.
        const CDeviceListCtrl& list = *m_view->m_listDevices;
        ASSERT_TRUE(WaitUntil([&] { return list.RowRect(2).y > list.RowRect(1).y; }));
    }
    void TearDown() override {
        m_view->m_pClipboard = &SystemClipboard();
        MainFrameTest::TearDown();
    }
};

}  // namespace

TEST_F(RowActionsTest, ClicksFindTheRowUnderTheMouse) {
    for (long item = 0; item < 3; ++item) {
        EXPECT_EQ(m_view->m_listDevices->RowAt(RowPoint(*m_view, item)), item);
    }
    EXPECT_EQ(m_view->m_listDevices->RowAt(RowPoint(*m_view, 2, 2)), -1);
}

TEST_F(RowActionsTest, LeftClickOpensExactlyTheRowsUrlInTheBrowser) {
    {
        NoDialogs none;
        Click(*m_view, RowPoint(*m_view, 2, 2), false);  // below the last row
        Click(*m_view, RowPoint(*m_view, 1), false);     // a row without URL
        Click(*m_view, RowPoint(*m_view, 2), false);
        ASSERT_TRUE(WaitUntil([] { return g_browser.Launches().size() >= 1; }));
        Click(*m_view, RowPoint(*m_view, 0), false);
        ASSERT_TRUE(WaitUntil([] { return g_browser.Launches().size() >= 2; }));
    }
    EXPECT_EQ(g_browser.Launches(), (std::vector<std::string>{"1|" + kUrlB, "1|" + kUrlA}));
    // Characters a shell would act on reach the browser as they are.
    const std::string odd = "http://10.201.1.7/a b'c\"d/login?guid=ON&x=$(touch " +
                            g_browser.shellSentinel.string() + ");y=`id`|z>w";
    ui::OpenInBrowser(odd);
    ASSERT_TRUE(WaitUntil([] { return g_browser.Launches().size() >= 3; }));
    EXPECT_EQ(g_browser.Launches().back(), "1|" + odd);
    EXPECT_FALSE(fs::exists(g_browser.shellSentinel));
    // A left click never touches the clipboard.
    FakeClipboard clipboard;
    m_view->m_pClipboard = &clipboard;
    m_view->OnClickDeviceList(0);
    EXPECT_EQ(clipboard.opens, 0);
}

TEST_F(RowActionsTest, ABrowserThatCannotStartShowsNothing) {
    struct Collector : wxLog {
        std::vector<std::string> messages;
        void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
            messages.push_back(msg.utf8_string());
        }
    };
    auto* collector = new Collector;
    wxLog* previous = wxLog::SetActiveTarget(collector);
    {
        // Nor can wx fall back on xdg-open.
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", g_browser.root.c_str(), 1);
        NoDialogs none;
        // No program handles this scheme, so the launch fails.
        ui::OpenInBrowser("tarvo-no-such-scheme://10.201.1.5/x");
        setenv("PATH", path.c_str(), 1);
    }
    wxLog::FlushActive();
    EXPECT_TRUE(collector->messages.empty()) << collector->messages.front();
    delete wxLog::SetActiveTarget(previous);
}

TEST_F(RowActionsTest, RightClickCopiesTheUrlAsOthersReadIt) {
    wxTEST_DIALOG(
        Click(*m_view, RowPoint(*m_view, 2), true),
        ExpectViewMessage(*m_view, res::IDS_COPIED, res::IDS_URL_COPIED, wxICON_INFORMATION));
    EXPECT_EQ(ReadClipboardWithXclip(), kUrlB);

    wxTEST_DIALOG(
        m_view->OnRClickDeviceList(0),
        ExpectViewMessage(*m_view, res::IDS_COPIED, res::IDS_URL_COPIED, wxICON_INFORMATION));
    EXPECT_EQ(ReadClipboardWithXclip(), kUrlA);
    // The system clipboard is closed again, ready for the next copy.
    EXPECT_TRUE(SystemClipboard().Open(*m_view));
    SystemClipboard().Close();
}

TEST_F(RowActionsTest, ClicksBelowTheRowsOrOnARowWithoutUrlDoNothing) {
    FakeClipboard clipboard;
    m_view->m_pClipboard = &clipboard;
    NoDialogs none;
    for (const bool right : {false, true}) {
        Click(*m_view, RowPoint(*m_view, 2, 2), right);
        Click(*m_view, RowPoint(*m_view, 1), right);
    }
    m_view->OnRClickDeviceList(-1);
    m_view->OnRClickDeviceList(3);
    m_view->OnClickDeviceList(-1);
    EXPECT_EQ(clipboard.opens, 0);
    // The left clicks are shown not to reach the browser where a later one does.
}

TEST_F(RowActionsTest, ClipboardOutcomes) {
    struct Case {
        const char* name;
        int openFailures;
        bool emptyWorks;
        bool setWorks;
        unsigned int captionId;
        unsigned int textId;
        long icon;
        int opens;
        int empties;
        int closes;
        bool copied;
        bool openWhileShown;
    };
    // "busy": another program keeps the clipboard open through all ten
    // attempts; what it holds is neither emptied nor replaced.
    const Case cases[] = {
        {"copied", 0, true, true, res::IDS_COPIED, res::IDS_URL_COPIED, wxICON_INFORMATION, 1, 1, 1,
         true, false},
        {"opened at the 10th try", 9, true, true, res::IDS_COPIED, res::IDS_URL_COPIED,
         wxICON_INFORMATION, 10, 1, 1, true, false},
        {"busy", 10, true, true, res::IDS_ERROR, res::IDS_CLIPBOARD_NOT_OPENED, wxICON_ERROR, 10, 0,
         0, false, false},
        // Closed before the box shows, so that other programs are not held up by it.
        {"cannot empty", 0, false, true, res::IDS_ERROR, res::IDS_CLIPBOARD_NOT_CLEARED,
         wxICON_ERROR, 1, 1, 1, false, false},
        {"text refused", 0, true, false, res::IDS_ERROR, res::IDS_CLIPBOARD_NOT_OPENED,
         wxICON_ERROR, 1, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClipboard clipboard;
        clipboard.openFailures = c.openFailures;
        clipboard.emptyWorks = c.emptyWorks;
        clipboard.setWorks = c.setWorks;
        m_view->m_pClipboard = &clipboard;
        bool openWhileShown = false;
        const auto start = std::chrono::steady_clock::now();
        wxTEST_DIALOG(m_view->OnRClickDeviceList(2),
                      ExpectViewMessage(*m_view, c.captionId, c.textId, c.icon,
                                        [&] { openWhileShown = clipboard.isOpen; }));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(clipboard.opens, c.opens);
        // Opened for the view, which the system records as its owner.
        EXPECT_EQ(clipboard.owner, m_view);
        EXPECT_EQ(clipboard.empties, c.empties);
        EXPECT_EQ(clipboard.closes, c.closes);
        EXPECT_FALSE(clipboard.isOpen);
        EXPECT_EQ(openWhileShown, c.openWhileShown);
        EXPECT_EQ(clipboard.texts,
                  c.copied ? std::vector<std::string>{kUrlB} : std::vector<std::string>{});
        // Nine pauses of 50 ms lie between ten attempts.
        EXPECT_GE(took, std::chrono::milliseconds(50 * std::min(c.opens - 1, 9)));
    }
}

TEST_F(RowActionsTest, ShowMessageTakesItsIconFromTheTable) {
    const long icons[] = {wxICON_NONE, wxICON_INFORMATION, wxICON_WARNING, wxICON_ERROR};
    for (int index = 0; index < 4; ++index) {
        wxTEST_DIALOG(
            m_view->ShowMessage(index, res::IDS_COPIED, res::IDS_URL_COPIED),
            ExpectViewMessage(*m_view, res::IDS_COPIED, res::IDS_URL_COPIED, icons[index]));
    }
    wxTEST_DIALOG(
        m_view->ShowError(res::IDS_CLIPBOARD_NOT_CLEARED),
        ExpectViewMessage(*m_view, res::IDS_ERROR, res::IDS_CLIPBOARD_NOT_CLEARED, wxICON_ERROR));
}
