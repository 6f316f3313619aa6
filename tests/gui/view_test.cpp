// The main form: its controls, the layout that follows the size, and the Find
// command from the menu and the button.
#include <memory>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "GuiTestSupport.h"
#include "discovery/DataManage.h"
#include "res/WxIds.h"

namespace {

// A snapshot of the four controls. wxRect is a plain value, so one taken before a layout keeps its
// numbers when the controls move.
struct Rects {
    wxRect list, find, hintLeft, hintRight;
};

// GetRect gives positions relative to the parent, which is why the tests can compare them with
// view coordinates. The braces fill Rects in member order, so both lists must change together.
Rects RectsOf(const CTARVOlisterView& view) {
    return {view.m_listDevices->Window().GetRect(), view.m_btnFind->GetRect(),
            view.m_staticHintLeft->GetRect(), view.m_staticHintRight->GetRect()};
}

// Hands the view a size event directly. The handlers run before this returns, and the window
// itself keeps its size, so a test can pass sizes that no real resize would give.
void SendSize(CTARVOlisterView& view, int cx, int cy) {
    wxSizeEvent size(wxSize(cx, cy), view.GetId());
    size.SetEventObject(&view);
    view.ProcessWindowEvent(size);
}

// Rects of the controls for a view of 400 x 300 pixels.
void ExpectLayoutAt400x300(const Rects& before, const Rects& after) {
    // The list loses 16 pixels of width (400 - 16 = 384) and 68 of height (300 - 68 = 232).
    EXPECT_EQ(after.list, wxRect(8, 3, 384, 232));
    // The other three keep their own size and left edge, and hang from the bottom: 300 - 62 = 238
    // here, then 300 - 35 = 265 and 300 - 20 = 280.
    EXPECT_EQ(after.find, wxRect(wxPoint(8, 238), before.find.GetSize()));
    EXPECT_EQ(after.hintLeft, wxRect(wxPoint(8, 265), before.hintLeft.GetSize()));
    EXPECT_EQ(after.hintRight, wxRect(wxPoint(8, 280), before.hintRight.GetSize()));
}

}  // namespace

TEST_F(MainFrameTest, InitialUpdateFitsTheFrameAndSetsUpTheForm) {
    EXPECT_TRUE(m_view->m_bLayoutReady);
    EXPECT_EQ(m_view->m_nSortColumn, 0);
    EXPECT_EQ(m_view->m_nSortDescending, 0);
    // The screen is larger than the form, so the frame shrank to it.
    EXPECT_EQ(m_view->GetSize(), m_view->GetFormSize());
    EXPECT_EQ(m_view->GetSize(), m_frame->GetClientSize());

    EXPECT_EQ(m_view->m_btnFind->GetId(), 1002);
    EXPECT_EQ(m_view->m_btnFind->GetLabel(), "Find");
    EXPECT_TRUE(m_view->m_btnFind->IsEnabled());
    EXPECT_EQ(m_view->m_listDevices->Window().GetId(), 1030);
    EXPECT_EQ(m_view->m_staticHintLeft->GetId(), 1031);
    EXPECT_EQ(m_view->m_staticHintLeft->GetLabel(), "Left-Click:  Browse the Web page within LAN.");
    EXPECT_EQ(m_view->m_staticHintRight->GetId(), 1032);
    EXPECT_EQ(m_view->m_staticHintRight->GetLabel(), "Right-Click:  Copy URL to the clipboard.");

    CDeviceListCtrl& list = *m_view->m_listDevices;
    struct Column {
        const char* heading;
        int width;
    };
    const Column columns[] = {
        {"Model", 100}, {"MAC address", 120}, {"Local URL", 300}, {"Firmware Ver.", 120}};
    // An ASSERT, so that the loop never asks for a column that does not exist.
    ASSERT_EQ(list.ColumnCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.ColumnHeading(i), columns[i].heading);
        EXPECT_EQ(list.ColumnWidth(i), columns[i].width) << columns[i].heading;
    }
    // Several rows can be selected, and rows stay in the order they came.
    list.AppendUnits(
        {Unit(kKindG20A, 0xB, 0x0AC90101, 0x0100), Unit(kKind57L, 0xA, 0x0AC90102, 0x0100)});
    list.SelectRow(0, true);
    list.SelectRow(1, true);
    EXPECT_TRUE(list.IsRowSelected(0));
    EXPECT_TRUE(list.IsRowSelected(1));
    // The larger MAC was appended first, so sorting by that column would have swapped the two
    // rows.
    EXPECT_EQ(list.GetRowText(0, 1), "00000000000B");
    EXPECT_EQ(list.GetRowText(1, 1), "00000000000A");
    list.ClearRows();

    // The layout has already placed the controls for the fitted size.
    const wxSize size = m_view->GetSize();
    EXPECT_EQ(m_view->m_listDevices->Window().GetRect(), wxRect(8, 3, size.x - 16, size.y - 68));
    EXPECT_EQ(m_view->m_staticHintRight->GetPosition(), wxPoint(8, size.y - 20));
}

TEST_F(MainFrameTest, LayoutFollowsTheViewSize) {
    const Rects before = RectsOf(*m_view);

    m_view->ApplyFormLayout(400, 300);
    ExpectLayoutAt400x300(before, RectsOf(*m_view));

    // The same through a real resize of the window.
    m_view->ApplyFormLayout(500, 500);
    // The 500 x 500 layout left the list 432 high, so the height of 232 awaited below can only
    // come from this resize.
    m_frame->SetClientSize(400, 300);
    ASSERT_TRUE(WaitUntil([this] { return m_view->GetSize() == wxSize(400, 300); }));
    // The view can have its new size before its controls are laid out, so the list is waited for
    // separately.
    ASSERT_TRUE(WaitUntil([this] { return m_view->m_listDevices->Window().GetSize().y == 232; }));
    ExpectLayoutAt400x300(before, RectsOf(*m_view));
}

TEST_F(MainFrameTest, ASizeOfZeroLeavesTheControlsAsTheyAre) {
    m_view->ApplyFormLayout(400, 300);
    const Rects placed = RectsOf(*m_view);
    // Either side being zero is enough to skip the layout, so each is tried alone and then both.
    for (const wxSize zero : {wxSize(0, 300), wxSize(400, 0), wxSize(0, 0)}) {
        SendSize(*m_view, zero.x, zero.y);
        const Rects now = RectsOf(*m_view);
        EXPECT_EQ(now.list, placed.list) << zero.x << "x" << zero.y;
        EXPECT_EQ(now.find, placed.find);
        EXPECT_EQ(now.hintLeft, placed.hintLeft);
        EXPECT_EQ(now.hintRight, placed.hintRight);
    }
    // A real size is laid out again.
    SendSize(*m_view, 500, 400);
    EXPECT_EQ(m_view->m_listDevices->Window().GetRect(), wxRect(8, 3, 484, 332));
}

TEST_F(MainFrameTest, TooSmallAViewGivesTheListNoRoom) {
    const wxSize findSize = m_view->m_btnFind->GetSize();
    m_view->ApplyFormLayout(10, 50);
    // 10 - 16 and 50 - 68 are both negative, and the list's width and height stop at 0 instead.
    EXPECT_EQ(m_view->m_listDevices->Window().GetRect(), wxRect(8, 3, 0, 0));
    // Positions are not clamped: 50 - 62 puts the button at -12, partly or wholly above the view's
    // top edge.
    EXPECT_EQ(m_view->m_btnFind->GetRect(), wxRect(wxPoint(8, -12), findSize));
    EXPECT_EQ(m_view->m_staticHintRight->GetPosition(), wxPoint(8, 30));
}

// Does without the fixture, since the view has to be seen before its initial update, while
// m_bLayoutReady is still false and a size event must change nothing.
TEST(ViewBeforeInitialUpdate, SizesDoNotMoveTheControls) {
    CDataManage store;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare");
    auto* view = new CTARVOlisterView(frame, store);
    const Rects before = RectsOf(*view);
    EXPECT_FALSE(view->m_bLayoutReady);
    SendSize(*view, 400, 300);
    const Rects after = RectsOf(*view);
    EXPECT_EQ(after.list, before.list);
    EXPECT_EQ(after.find, before.find);
    // Until the initial update the controls stand where the template puts them.
    EXPECT_EQ(after.find.GetPosition(), view->ConvertDialogToPixels(wxPoint(8, 146)));
    EXPECT_EQ(after.list.GetPosition(), view->ConvertDialogToPixels(wxPoint(8, 3)));
    // The frame destroys its child view with it, and this happens while the store given to the
    // view still exists.
    delete frame;
}

TEST_F(MainFrameTest, EnableControlsChangesOnlyTheFindButton) {
    m_view->EnableControls(false);
    EXPECT_FALSE(m_view->m_btnFind->IsEnabled());
    EXPECT_TRUE(m_view->m_listDevices->Window().IsEnabled());
    EXPECT_TRUE(m_view->m_staticHintLeft->IsEnabled());
    EXPECT_TRUE(m_view->m_staticHintRight->IsEnabled());
    // The menu command stays enabled even while the button is off.
    EXPECT_TRUE(m_frame->GetMenuBar()->IsEnabled(wxids::kFileFind));
    m_view->EnableControls(true);
    EXPECT_TRUE(m_view->m_btnFind->IsEnabled());
}

TEST_F(MainFrameTest, TheViewReadsTheApplicationsStore) {
    // Compares addresses: the view must use the application's own store, not an equal copy.
    EXPECT_EQ(&m_view->GetStore(), &TestApp().GetStore());
}
