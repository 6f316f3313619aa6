// Find in the main window: the search dialog runs with the search on
// loopback, and the list then holds one row per unit the store holds.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

#include "GuiTestSupport.h"
#include "SearchTestSupport.h"
#include "discovery/DisplayText.h"
#include "res/WxIds.h"

using guitest::LoopbackSearch;
using guitest::LoopbackUnits;
using guitest::ModalDriver;

namespace {

using Row = std::vector<std::string>;

std::vector<Row> RowsOf(const CDeviceListCtrl& list) {
    std::vector<Row> rows;
    for (long i = 0; i < list.GetRowCount(); ++i) {
        Row row;
        for (int col = 0; col < 4; ++col) {
            row.push_back(list.GetRowText(i, col).utf8_string());
        }
        rows.push_back(row);
    }
    return rows;
}

// The MAC texts in the order the store first holds them.
std::vector<std::string> MacsInStoreOrder(const CDataManage& store) {
    std::vector<std::string> macs;
    for (int i = 0; i < store.GetDeviceCount(); ++i) {
        DeviceInfo info;
        store.GetDevice(i, info);
        const std::string mac = discovery::FormatMac(info.mac);
        if (info.kind != kKindNone && std::find(macs.begin(), macs.end(), mac) == macs.end()) {
            macs.push_back(mac);
        }
    }
    return macs;
}

std::string Url(std::uint64_t mac) {
    return discovery::MakeLocalUrl(mac, testsupport::kLoopback);
}

// Notes, each time the list's rows are put in, whether the wait cursor shows.
class BusyAtRows : public wxDataViewModelNotifier {
public:
    explicit BusyAtRows(std::vector<bool>& seen) : m_seen(seen) {}
    bool ItemAdded(const wxDataViewItem&, const wxDataViewItem&) override { return Note(); }
    bool ItemDeleted(const wxDataViewItem&, const wxDataViewItem&) override { return true; }
    bool ItemChanged(const wxDataViewItem&) override { return true; }
    bool ValueChanged(const wxDataViewItem&, unsigned int) override { return true; }
    bool Cleared() override { return Note(); }
    void Resort() override {}

private:
    // A new search first empties the list: that is no putting in of rows.
    bool Note() {
        if (GetOwner()->IsListModel() &&
            static_cast<wxDataViewVirtualListModel*>(GetOwner())->GetCount() > 0) {
            m_seen.push_back(wxIsBusy());
        }
        return true;
    }
    std::vector<bool>& m_seen;
};

class FindTest : public MainFrameTest {
protected:
    void SetUp() override {
        MainFrameTest::SetUp();
        // GTK's list tells its model's watchers when its rows come or go.
        auto* control = dynamic_cast<wxDataViewCtrl*>(&m_view->m_listDevices->Window());
        ASSERT_NE(control, nullptr);
        control->GetModel()->AddNotifier(new BusyAtRows(m_busyAtInsert));
    }

    void FindFromTheMenu() { ::FindFromTheMenu(*m_frame); }

    // What the view looks like while the dialog runs.
    void ExpectSearchRunning(const CDlgProg& dlg) {
        EXPECT_EQ(dlg.m_nTarget, 33u);
        EXPECT_FALSE(m_view->m_btnFind->IsEnabled());
        EXPECT_EQ(m_view->m_listDevices->GetRowCount(), 0);
    }

    std::vector<bool> m_busyAtInsert;
};

}  // namespace

TEST_F(FindTest, UnitsThatAnswerBecomeOneRowEach) {
    LoopbackUnits units;
    // Each unit answers every request twice, so the store holds repeats; the
    // TARVO-G20B is not searched for.
    ASSERT_TRUE(units.Start({"128,0012AB34CD56,0x0137", "130,0012AB34CD57,0x0000",
                             "128,0012AB34CD58,0x0136", "129,0012AB34CD59,0x0100"},
                            {"--repeat", "2"}))
        << units.Error();
    LoopbackSearch search(units.Port(), 50);
    const std::string dump = wxFileName::CreateTempFileName("tarvo-rows").utf8_string();
    wxSetEnv("TARVO_LISTER_DUMP_ROWS", wxString::FromUTF8(dump));

    bool sawDialog = false;
    ModalDriver driver([&] {
        if (CDlgProg* dlg = guitest::ModalSearchDialog()) {
            ExpectSearchRunning(*dlg);
            sawDialog = true;
            return true;  // it closes by itself
        }
        return false;
    });
    m_view->m_listDevices->AppendUnits({Unit(kKind57L, 0x0080120000FF, 0x0AC90101, 0x0100)});
    m_busyAtInsert.clear();
    FindFromTheMenu();
    wxUnsetEnv("TARVO_LISTER_DUMP_ROWS");
    EXPECT_TRUE(sawDialog);

    const CDataManage& store = TestApp().GetStore();
    EXPECT_GT(store.GetDeviceCount(), 3);
    const std::vector<Row> rows = RowsOf(*m_view->m_listDevices);
    ASSERT_EQ(rows.size(), 3u);
    // Rows in the order the replies were accepted.
    const std::vector<std::string> order = MacsInStoreOrder(store);
    ASSERT_EQ(order.size(), 3u);
    const std::vector<Row> want = {
        {"TARVO-G20A", "0012AB34CD56", Url(0x0012AB34CD56), "1.37"},
        {"TARVO-57L", "0012AB34CD57", Url(0x0012AB34CD57), "0.00"},
        {"TARVO-G20A", "0012AB34CD58", "", "1.36"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1], order[i]);
        auto match = std::find_if(want.begin(), want.end(),
                                  [&](const Row& w) { return w[1] == rows[i][1]; });
        ASSERT_NE(match, want.end()) << rows[i][1];
        EXPECT_EQ(rows[i], *match);
    }
    // The wait cursor shows while the rows are made, and only then.
    EXPECT_EQ(m_busyAtInsert, std::vector<bool>({true}));
    // The keyboard is on the first row, which is selected.
    EXPECT_EQ(m_view->m_listDevices->GetFocusedRow(), 0);
    EXPECT_TRUE(m_view->m_listDevices->IsRowSelected(0));
    EXPECT_FALSE(m_view->m_listDevices->IsRowSelected(1));
    EXPECT_FALSE(wxIsBusy());
    EXPECT_TRUE(m_view->m_btnFind->IsEnabled());

    // The rows as the end-to-end test reads them.
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected;
    for (const Row& r : rows) {
        expected += r[0] + "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\n";
    }
    EXPECT_EQ(text.str(), expected);
    std::remove(dump.c_str());
}

TEST_F(FindTest, NothingFoundLeavesTheListEmpty) {
    testsupport::LoopbackUnits silent;
    LoopbackSearch search(silent.Port(), 5);
    m_view->m_listDevices->AppendUnits({Unit(kKindG20A, 0x0080120000FE, 0x0AC90101, 0x0137),
                                        Unit(kKind57L, 0x0080120000FF, 0x0AC90102, 0x0100)});
    m_busyAtInsert.clear();

    ModalDriver driver([&] {
        CDlgProg* dlg = guitest::ModalSearchDialog();
        if (dlg == nullptr || dlg->m_btnCancel->GetLabel() != "Return") {
            return false;
        }
        ExpectSearchRunning(*dlg);
        guitest::TakeWayOut(*dlg, guitest::WayOut::kButton);
        return true;
    });
    FindFromTheMenu();
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(m_view->m_listDevices->GetRowCount(), 0);
    EXPECT_TRUE(m_busyAtInsert.empty());
    EXPECT_TRUE(m_view->m_btnFind->IsEnabled());
}

TEST_F(FindTest, CancelFromAClickedFindListsTheUnitsFoundSoFar) {
    LoopbackUnits units;
    ASSERT_TRUE(units.Start({"130,A0B1C2D3E4F5,0x0A05"})) << units.Error();
    // A budget far longer than the test: only Cancel ends this search.
    LoopbackSearch search(units.Port(), 600'000);
    const CDataManage& store = TestApp().GetStore();

    ModalDriver driver([&] {
        CDlgProg* dlg = guitest::ModalSearchDialog();
        if (dlg == nullptr || store.GetDeviceCount() == 0) {
            return false;
        }
        ExpectSearchRunning(*dlg);
        guitest::TakeWayOut(*dlg, guitest::WayOut::kButton);
        return true;
    });
    m_view->m_listDevices->AppendUnits({Unit(kKind57L, 0x0080120000FF, 0x0AC90101, 0x0100)});
    wxUIActionSimulator sim;
    const wxRect button = m_view->m_btnFind->GetScreenRect();
    sim.MouseMove(button.GetLeft() + button.width / 2, button.GetTop() + button.height / 2);
    wxYield();
    sim.MouseClick();
    ASSERT_TRUE(WaitUntil([&] { return driver.Finished(); }, 20000));
    ASSERT_TRUE(WaitUntil([this] { return m_view->m_btnFind->IsEnabled(); }));

    const std::vector<Row> rows = RowsOf(*m_view->m_listDevices);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], Row({"TARVO-57L", "A0B1C2D3E4F5", Url(0xA0B1C2D3E4F5), "A.05"}));
}

TEST_F(FindTest, TheSearchStartsOnceThePressHasBeenHandled) {
    // Pressed through assistive technology, Find is handled inside the call
    // that pressed it; the search's modal loop must not run in there. The
    // press returns at once, and a second press before the search has
    // started asks for nothing more.
    testsupport::LoopbackUnits silent;
    LoopbackSearch search(silent.Port(), 5);
    int dialogs = 0;
    ModalDriver driver([&] {
        CDlgProg* dlg = guitest::ModalSearchDialog();
        if (dlg == nullptr || dlg->m_btnCancel->GetLabel() != "Return") {
            return false;
        }
        ++dialogs;
        guitest::TakeWayOut(*dlg, guitest::WayOut::kButton);
        return true;
    });
    for (int press = 0; press < 2; ++press) {
        wxCommandEvent click(wxEVT_BUTTON, m_view->m_btnFind->GetId());
        click.SetEventObject(m_view->m_btnFind);
        m_view->m_btnFind->ProcessWindowEvent(click);
        EXPECT_EQ(guitest::ModalSearchDialog(), nullptr);
        EXPECT_TRUE(m_view->m_btnFind->IsEnabled());
    }
    ASSERT_TRUE(WaitUntil([&] { return driver.Finished(); }, 20000));
    ASSERT_TRUE(WaitUntil([this] { return m_view->m_btnFind->IsEnabled(); }));
    // Only the one search ran.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(guitest::ModalSearchDialog(), nullptr);
    EXPECT_EQ(dialogs, 1);
}
