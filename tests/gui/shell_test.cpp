// The application shell: string table, ids, caption, menus, About box,
// start-up messages and the memory-error handler.
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include "GuiTestSupport.h"
#include "app/AboutDlg.h"
#include "res/Resources.h"
#include "res/WxIds.h"

namespace {

// Only direct children are looked at, in the order the window holds them, which for wx is the
// order they were created. The About box check relies on that order when it reads texts[0] as the
// version line.
std::vector<std::string> StaticTexts(wxWindow* parent) {
    std::vector<std::string> texts;
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            texts.push_back(text->GetLabel().utf8_string());
        }
    }
    return texts;
}

}  // namespace

TEST(Resources, TextsByNumber) {
    EXPECT_EQ(res::LoadString(132), "Cannot copy to the clipboard.\r\n(Clipboard is not opened.)");
    EXPECT_EQ(res::LoadString(147), "Initializing Windows socket is failed.");
    EXPECT_EQ(res::LoadString(57344), "TARVOlister");
    // Numbers the table does not hold give nothing, 100 and 153 among them.
    for (unsigned int id : {0u, 100u, 130u, 153u, 158u, 32770u}) {
        // The id is streamed into the message because one loop checks six numbers, and without it
        // a failure would not tell which one gave a text.
        EXPECT_EQ(res::LoadString(id), "") << id;
    }
    EXPECT_EQ(res::CommandHelpText(res::ID_FILE_FIND), "Find TARVO-G20A and TARVO-57L.");
    EXPECT_EQ(res::DocTemplateField(0), "TARVO lister");
    // Empty fields keep their place: 1 and 7 give nothing, yet 5 and 6 are still found under their
    // own numbers.
    EXPECT_EQ(res::DocTemplateField(1), "");
    EXPECT_EQ(res::DocTemplateField(5), "TARVOlister.Document");
    EXPECT_EQ(res::DocTemplateField(6), "Log file");
    EXPECT_EQ(res::DocTemplateField(7), "");
}

TEST(WxIds, EveryCommandAndControlHasADistinctUsableId) {
    // The list is kept by hand, so a new resource id is checked only once it is added here.
    const unsigned int numbers[] = {
        res::ID_FILE_FIND,      res::ID_APP_EXIT,         res::ID_APP_ABOUT,
        res::ID_FILE_NEW,       res::ID_FILE_OPEN,        res::IDC_FIND,
        res::IDC_DEVICE_LIST,   res::IDC_HINT_LEFT,       res::IDC_HINT_RIGHT,
        res::IDC_LINE1,         res::IDC_LINE2,           res::IDC_LINE3,
        res::IDC_CANCEL_SEARCH, res::IDC_SEARCH_PROGRESS, res::IDC_ABOUT_OK};
    std::set<int> seen;
    for (unsigned int n : numbers) {
        const int id = wxids::FromResource(n);
        // wx keeps negative ids for itself, wxID_ANY being -1, and zero is ruled out here too. The
        // upper bound keeps each id within a signed 16-bit number.
        EXPECT_GT(id, 0) << n;
        EXPECT_LT(id, 0x7FFF) << n;
        // insert gives false in second when the id is already in the set, so two resource numbers
        // mapped to one wx id fail at the later of the two.
        EXPECT_TRUE(seen.insert(id).second) << n;
    }
}

TEST_F(MainFrameTest, CaptionIsTheTitleAloneAlsoAfterAFileIsDropped) {
    EXPECT_EQ(m_frame->GetTitle(), "TARVO lister");
    EXPECT_EQ(m_frame->GetToolBar(), nullptr);
    EXPECT_EQ(m_frame->GetStatusBar(), nullptr);

    // One row is put in first so that the count at the end shows both that the drop adds no row
    // and that it clears none.
    m_view->m_listDevices->AppendUnits({Unit(kKind57L, 1, 0x0AC90101, 0x0100)});
    // The event owns the array and deletes it.
    auto* files = new wxString[1]{"/tmp/units.txt"};
    wxDropFilesEvent drop(wxEVT_DROP_FILES, 1, files);
    drop.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(drop);

    EXPECT_EQ(m_frame->GetTitle(), "TARVO lister");
    EXPECT_EQ(m_view->m_listDevices->ColumnCount(), 4);
    EXPECT_EQ(m_view->m_listDevices->GetRowCount(), 1);
}

TEST_F(MainFrameTest, MenusHoldExactlyTheListedItems) {
    struct Item {
        const char* label;
        int id;
        const char* help;
        // True unless an item says otherwise; Save List As is the one entry that sets it to false.
        bool enabledWhenEmpty = true;
    };
    struct Popup {
        const char* label;
        std::vector<Item> items;
    };
    const Popup expected[] = {
        {"&File",
         {{"F&ind", wxids::kFileFind, "Find TARVO-G20A and TARVO-57L."},
          {"Save List &As...", wxids::kFileSaveList,
           "Save the list's rows to a file, as CSV or JSON.", false},
          {"E&xit", wxids::kAppExit, ""}}},
        {"&Help", {{"&About TARVO lister...", wxids::kAppAbout, ""}}},
    };
    wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // The list is empty: nothing to save.
    m_frame->UpdateWindowUI();
    // This count and the item count below are asserted, not just expected, because the loops index
    // the expected arrays by the menu's own positions and would run past their end on an extra
    // entry.
    ASSERT_EQ(bar->GetMenuCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(bar->GetMenuLabel(i), expected[i].label);
        const wxMenuItemList& items = bar->GetMenu(i)->GetMenuItems();
        ASSERT_EQ(items.size(), expected[i].items.size()) << expected[i].label;
        std::size_t j = 0;
        for (const wxMenuItem* item : items) {
            const Item& want = expected[i].items[j++];
            // GetItemLabel keeps the ampersand, so the mnemonic letter is checked along with the
            // text.
            EXPECT_EQ(item->GetItemLabel(), want.label);
            EXPECT_EQ(item->GetId(), want.id) << want.label;
            EXPECT_EQ(item->GetHelp(), want.help) << want.label;
            EXPECT_EQ(item->IsEnabled(), want.enabledWhenEmpty) << want.label;
        }
    }
    DeviceInfo unit;
    unit.kind = kKind57L;
    unit.mac = 0x0012AB34CD57;
    m_view->m_listDevices->AppendUnits({unit});
    // The enabled state is refreshed by update events, and no idle loop runs between these lines
    // to send them. Each change of the rows therefore needs this call before the menu is read.
    m_frame->UpdateWindowUI();
    EXPECT_TRUE(bar->IsEnabled(wxids::kFileSaveList));
    m_view->m_listDevices->ClearRows();
    m_frame->UpdateWindowUI();
    EXPECT_FALSE(bar->IsEnabled(wxids::kFileSaveList));
}

// Checks the About box as it is shown, then presses its OK button.
class ExpectAboutBox : public wxExpectModalBase<CAboutDlg, ExpectAboutBox> {
public:
    // OnInvoked is const, so it reports through this pointer. Set it before the dialog is shown,
    // as it is written to without a null check.
    bool* checked = nullptr;

protected:
    int OnInvoked(CAboutDlg* dlg) const override {
        EXPECT_EQ(dlg->GetTitle(), "About TARVO lister");
        const std::vector<std::string> texts = StaticTexts(dlg);
        EXPECT_EQ(texts.size(), 2u);
        // Fatal gtest assertions need a function returning void, and this one returns int. A plain
        // if guards the indexing instead, as it does for the OK button below.
        if (texts.size() == 2) {
            EXPECT_EQ(texts[0], "TARVO lister Version 1.0");
            EXPECT_FALSE(texts[1].empty());
        }
        auto* ok = dynamic_cast<wxButton*>(dlg->FindWindow(wxID_OK));
        EXPECT_NE(ok, nullptr);
        if (ok != nullptr) {
            EXPECT_EQ(ok->GetLabel(), "OK");
            EXPECT_EQ(dlg->GetDefaultItem(), ok);
        }
        // The template's 249 x 55 dialog units, in the dialog's own font.
        EXPECT_EQ(dlg->GetClientSize(), dlg->ConvertDialogToPixels(wxSize(249, 55)));
        *checked = true;
        // wx hands this value back as the result of ShowModal without entering the dialog's modal
        // loop, so the test does not wait for a user.
        return wxID_OK;
    }
};

TEST_F(MainFrameTest, AboutCommandShowsTheAboutBox) {
    bool checked = false;
    ExpectAboutBox expectation;
    expectation.checked = &checked;
    wxCommandEvent about(wxEVT_MENU, wxids::kAppAbout);
    about.SetEventObject(m_frame);
    // The command runs from the main loop, after the event that chose it.
    wxTEST_DIALOG((m_frame->ProcessWindowEvent(about), wxTheApp->ProcessPendingEvents()),
                  expectation);
    // Shows that the checks in OnInvoked ran to their last line.
    EXPECT_TRUE(checked);
}

TEST_F(MainFrameTest, ExitCommandClosesTheFrame) {
    wxCommandEvent exitCommand(wxEVT_MENU, wxids::kAppExit);
    exitCommand.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(exitCommand);
    // wx puts off deleting a closed top-level window until idle time, so the condition runs idle
    // processing itself at each poll and waits for m_frame to read as null.
    EXPECT_TRUE(WaitUntil([this] {
        wxTheApp->ProcessIdle();
        return !m_frame;
    }));
}

// Checks a message box of the application and answers it.
class ExpectAppMessage : public wxExpectModal<wxMessageDialog> {
public:
    ExpectAppMessage(std::string text, long icon)
        : wxExpectModal<wxMessageDialog>(wxID_OK), m_text(std::move(text)), m_icon(icon) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetMessage(), m_text);
        EXPECT_EQ(dlg->GetCaption(), "TARVOlister");
        EXPECT_EQ(dlg->GetMessageDialogStyle() & wxICON_MASK, m_icon);
        // The box may offer no choice: any Yes, No or Cancel bit fails here.
        EXPECT_EQ(dlg->GetMessageDialogStyle() & (wxYES_NO | wxCANCEL), 0);
        // The base class supplies the answer, the wxID_OK given to it in the constructor.
        return wxExpectModal<wxMessageDialog>::OnInvoked(dlg);
    }

private:
    std::string m_text;
    long m_icon;
};

TEST(AppStartUp, SocketsThatCannotStartAreReportedWithMessage147) {
    // Starts as true so that the later EXPECT_FALSE can pass only through the value StartSockets
    // returned.
    bool ok = true;
    wxTEST_DIALOG(ok = CTARVOlisterApp::StartSockets([] { return false; }),
                  ExpectAppMessage("Initializing Windows socket is failed.", wxICON_EXCLAMATION));
    EXPECT_FALSE(ok);
    // Started sockets show nothing: a box here would fail the test as unexpected.
    EXPECT_TRUE(CTARVOlisterApp::StartSockets([] { return true; }));
}

TEST(AppStartUp, MemoryErrorShowsABoxOnTheMainThreadAndPrintsElsewhere) {
    wxTEST_DIALOG(CTARVOlisterApp::OnMemoryError(),
                  ExpectAppMessage("Memory error", wxICON_EXCLAMATION));

    // Capturing starts before the thread does, so nothing the worker prints is missed.
    testing::internal::CaptureStderr();
    std::thread worker(&CTARVOlisterApp::OnMemoryError);
    // The join must come before the captured text is read, or the worker might not have printed
    // yet.
    worker.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Memory error\n");
}
