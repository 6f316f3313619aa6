// The list's rows handed on: Ctrl+C copies the selected rows, File > Save
// List As writes them all to a file in tarvo-find's forms.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "ClipboardTestSupport.h"
#include "GuiTestSupport.h"
#include "cli/FindOutput.h"
#include "discovery/ResultRows.h"
#include "res/Resources.h"
#include "ui/Translate.h"

namespace {

namespace fs = std::filesystem;

// Three units in the order they answered; the second serves no page.
const std::vector<DeviceInfo> kUnits = {
    Unit(kKind57L, 0x00801234ABCD, 0x0AC90105, 0x0100),
    Unit(kKindG20A, 0x008012345678, 0x0AC90106, 0x0136),
    Unit(kKind57L, 0x008012000001, 0x0AC90206, 0x0205),
};

std::string FinderOutput(const std::vector<DeviceInfo>& units, findcli::OutputFormat format) {
    std::ostringstream out;
    findcli::WriteRows(out, units, format);
    return out.str();
}

// tarvo-find's CSV of the units as the lines Ctrl+C gives: its columns of
// the list, model, mac, url and firmware, separated by tabs; no header line.
std::string CopiedFromFinderCsv(const std::vector<DeviceInfo>& units) {
    std::istringstream csv(FinderOutput(units, findcli::OutputFormat::kCsv));
    std::string line;
    std::getline(csv, line);  // model,mac,ip,url,firmware
    std::string text;
    while (std::getline(csv, line)) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');) {
            fields.push_back(field);
        }
        if (line.back() == ',') {
            fields.emplace_back();
        }
        EXPECT_EQ(fields.size(), 5u) << line;  // no field of these units is quoted
        fields.resize(5);
        text += fields[0] + '\t' + fields[1] + '\t' + fields[3] + '\t' + fields[4] + '\n';
    }
    return text;
}

// A box of the view: caption, text and icon, owned by the view's window.
class ExpectBox : public wxExpectModal<wxMessageDialog> {
public:
    ExpectBox(const CTARVOlisterView& view, wxString caption, wxString text, long icon)
        : wxExpectModal<wxMessageDialog>(wxID_OK),
          m_owner(wxGetTopLevelParent(const_cast<CTARVOlisterView*>(&view))),
          m_caption(std::move(caption)),
          m_text(std::move(text)),
          m_icon(icon) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        EXPECT_EQ(dlg->GetCaption(), m_caption);
        EXPECT_EQ(dlg->GetMessage(), m_text);
        EXPECT_EQ(dlg->GetMessageDialogStyle() & wxICON_MASK, m_icon);
        EXPECT_EQ(dlg->GetParent(), m_owner);
        return wxExpectModal<wxMessageDialog>::OnInvoked(dlg);
    }

private:
    wxWindow* m_owner;
    wxString m_caption;
    wxString m_text;
    long m_icon;
};

// Fails the test on any modal dialog.
class NoBoxes : public wxModalDialogHook {
public:
    NoBoxes() { Register(); }
    ~NoBoxes() override { Unregister(); }

protected:
    int Enter(wxDialog* dlg) override {
        ADD_FAILURE() << "unexpected dialog: " << dlg->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RowsOutTest : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        List().AppendUnits(kUnits);
        char pattern[] = "/tmp/tarvo-gui-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        fs::remove_all(m_dir, ignored);
        MainFrameTest::TearDown();
    }

    CDeviceListCtrl& List() { return *m_view->m_listDevices; }

    // Ctrl+C as the list's window gets it from the keyboard.
    void PressCtrlC() {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = 'C';
        key.SetControlDown(true);
        key.SetEventObject(&List().KeyWindow());
        List().KeyWindow().HandleWindowEvent(key);
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(RowsOutTest, CtrlCCopiesTheSelectedRowsInTheListsOrder) {
    // Sorted by MAC address: the list's order is not the order the units
    // answered in.
    m_view->OnColumnClickDeviceList(1);
    ASSERT_EQ(List().GetRowText(0, 1), "008012000001");
    const std::vector<DeviceInfo> listed = {kUnits[2], kUnits[1], kUnits[0]};
    for (long row = 0; row < 3; ++row) {
        List().SelectRow(row, true);
    }
    wxTEST_DIALOG(PressCtrlC(),
                  ExpectBox(*m_view, "Copied", "The selected rows are copied to the clipboard.",
                            wxICON_INFORMATION));
    EXPECT_EQ(ReadClipboardWithXclip(), CopiedFromFinderCsv(listed));

    // Only the selected rows: here the first and the last.
    List().SelectRow(1, false);
    wxTEST_DIALOG(PressCtrlC(),
                  ExpectBox(*m_view, "Copied", "The selected rows are copied to the clipboard.",
                            wxICON_INFORMATION));
    EXPECT_EQ(ReadClipboardWithXclip(), CopiedFromFinderCsv({listed[0], listed[2]}));

    // Nothing selected: nothing copied, no box.
    for (long row = 0; row < 3; ++row) {
        List().SelectRow(row, false);
    }
    NoBoxes none;
    PressCtrlC();
    EXPECT_EQ(ReadClipboardWithXclip(), CopiedFromFinderCsv({listed[0], listed[2]}));
}

TEST_F(RowsOutTest, ABusyClipboardEndsCtrlCWithTheRightClicksBox) {
    // Another holder of the clipboard, as wx sees it: the view's ten tries fail.
    ASSERT_TRUE(SystemClipboard().Open(*m_view));
    List().SelectRow(0, true);
    wxTEST_DIALOG(
        PressCtrlC(),
        ExpectBox(*m_view, "Error", "Cannot copy to the clipboard.\r\n(Clipboard is not opened.)",
                  wxICON_ERROR));
    SystemClipboard().Close();
}

TEST_F(RowsOutTest, SaveWritesTheFindersCsvAndJsonInTheListsOrder) {
    m_view->OnColumnClickDeviceList(1);
    const std::vector<DeviceInfo> listed = {kUnits[2], kUnits[1], kUnits[0]};
    NoBoxes none;
    struct Case {
        const char* name;
        CTARVOlisterView::ListFileType type;
        findcli::OutputFormat format;
    };
    const Case cases[] = {
        {"units.csv", CTARVOlisterView::ListFileType::kCsv, findcli::OutputFormat::kCsv},
        {"units.json", CTARVOlisterView::ListFileType::kJson, findcli::OutputFormat::kJson},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_dir / c.name;
        // An older file of that name is replaced whole.
        std::ofstream(file) << std::string(10000, 'x');
        EXPECT_TRUE(m_view->SaveList(file.string(), c.type));
        EXPECT_EQ(ReadFile(file), FinderOutput(listed, c.format));
    }
    // The JSON against the schema tarvo-find's JSON keeps to.
    const std::string check =
        std::string("python3 " TARVO_SOURCE_DIR "/tests/e2e/check_json_schema.py " TARVO_SOURCE_DIR
                    "/docs json ") +
        (m_dir / "units.json").string();
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    // Nothing is left beside the files.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"units.csv", "units.json"}));
}

TEST_F(RowsOutTest, ASaveThatFailsSaysWhyAndLeavesNothing) {
    // A folder the user may not write to. Root may write anywhere, so as root
    // the file checks are made as another user for the time of the save.
    const fs::path kept = m_dir / "kept.csv";
    std::ofstream(kept) << "before\n";
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    const bool root = geteuid() == 0;
    const wxString text = wxString("Cannot save the list.") + "\r\n(Permission denied)";
    for (const fs::path& target : {m_dir / "new.csv", kept}) {
        SCOPED_TRACE(target.string());
        if (root) {
            setfsuid(65534);
        }
        bool saved = true;
        wxTEST_DIALOG(
            saved = m_view->SaveList(target.string(), CTARVOlisterView::ListFileType::kCsv),
            ExpectBox(*m_view, "Error", text, wxICON_ERROR));
        if (root) {
            setfsuid(0);
        }
        EXPECT_FALSE(saved);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"kept.csv"});
    EXPECT_EQ(ReadFile(kept), "before\n");
}
