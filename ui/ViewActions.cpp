// What the rows of the device list are for: a left click or Enter opens the
// unit's page in the browser, a right click, the context-menu key or Shift+F10
// copies its URL, a header click sorts.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/utils.h>

#include "res/Resources.h"
#include "ui/DeviceListCtrl.h"
#include "ui/TARVOlisterView.h"

CDeviceListCtrl* g_pSortList = nullptr;

namespace {

constexpr int kUrlColumn = 2;

constexpr int kClipboardAttempts = 10;
constexpr std::chrono::milliseconds kClipboardRetry{50};

// ShowMessage's icon index to the message-box style; every box has OK alone.
constexpr long kIconStyles[] = {
    wxICON_NONE,
    wxICON_INFORMATION,
    wxICON_WARNING,
    wxICON_ERROR,
};
constexpr int kIconError = 3;
constexpr int kIconInformation = 1;

// The sorted column's texts by row position, taken before the sort starts:
// the list moves its rows while it sorts, so reading them from the list then
// would give each comparison the texts of whatever row stands there by now.
struct SortTexts {
    int column = -1;
    std::vector<std::string> byPosition;
};
SortTexts g_sortTexts;

std::string ListText(const CDeviceListCtrl& list, long item, int column) {
    return list.GetRowText(item, column).utf8_string();
}

void TakeSortTexts(int column) {
    g_sortTexts.column = column;
    g_sortTexts.byPosition.clear();
    if (g_pSortList == nullptr) {
        return;
    }
    const long count = g_pSortList->GetRowCount();
    g_sortTexts.byPosition.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        g_sortTexts.byPosition.push_back(ListText(*g_pSortList, i, column));
    }
}

void DropSortTexts() {
    g_sortTexts.column = -1;
    g_sortTexts.byPosition.clear();
    g_sortTexts.byPosition.shrink_to_fit();
}

std::string SortTextAt(std::uint16_t position, int column) {
    if (column == g_sortTexts.column) {
        return position < g_sortTexts.byPosition.size() ? g_sortTexts.byPosition[position]
                                                        : std::string();
    }
    // Outside a sort the rows stay where they are.
    return g_pSortList != nullptr ? ListText(*g_pSortList, position, column) : std::string();
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

int wxCALLBACK CompareRows(wxIntPtr data1, wxIntPtr data2, wxIntPtr sortParam) {
    const auto p1 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(data1) >> 16);
    const auto p2 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(data2) >> 16);
    const auto param = static_cast<std::uint32_t>(sortParam);
    const int column = static_cast<int>(param & 0xFFFF);
    const std::string t1 = SortTextAt(p1, column);
    const std::string t2 = SortTextAt(p2, column);
    if ((param >> 16) != 0) {
        return Sign(std::strcmp(t2.c_str(), t1.c_str()));
    }
    return Sign(std::strcmp(t1.c_str(), t2.c_str()));
}

void CTARVOlisterView::BindListActions() {
    m_listDevices->Bind(wxEVT_LIST_COL_CLICK,
                        [this](wxListEvent& event) { OnColumnClickDeviceList(event.GetColumn()); });
    BindRowClicks();
    // Keys go to the window that has the focus, which is the rows' own one.
    GetRowClickWindow()->Bind(wxEVT_KEY_DOWN, &CTARVOlisterView::OnRowKey, this);
}

long CTARVOlisterView::KeyboardRow() const {
    const long focused = m_listDevices->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0 && focused < m_listDevices->GetRowCount()) {
        return focused;
    }
    return m_listDevices->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CTARVOlisterView::OnRowKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool open = (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers();
    // Shift+F10 is the menu key's stand-in on keyboards without one.
    const bool copy = ((key == WXK_MENU || key == WXK_WINDOWS_MENU) && !event.HasAnyModifiers()) ||
                      (key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
    if (!open && !copy) {
        event.Skip();
        return;
    }
    // Taken here, so the list neither activates the row nor lets the key
    // reach the menu bar; with no row under the cursor nothing happens, as
    // with a click below the last row.
    const long item = KeyboardRow();
    if (open) {
        OnClickDeviceList(item);
    } else {
        OnRClickDeviceList(item);
    }
}

wxWindow* CTARVOlisterView::GetRowClickWindow() const {
    // wx's own list draws its rows in a child window that it scrolls; a native
    // list takes the clicks itself.
    if (auto* scrolled = dynamic_cast<wxScrollHelper*>(m_listDevices)) {
        if (wxWindow* target = scrolled->GetTargetWindow()) {
            return target;
        }
    }
    return m_listDevices;
}

long CTARVOlisterView::RowAt(const wxPoint& point) const {
    int flags = 0;
    const long item = m_listDevices->HitTest(point, flags);
    return (flags & wxLIST_HITTEST_ONITEM) != 0 ? item : -1;
}

void CTARVOlisterView::OnClickDeviceList(long item) {
    const std::string url = ListText(*m_listDevices, item, kUrlColumn);
    if (url.empty()) {
        return;
    }
    // The browser is started with the URL as one argument, never through a
    // shell. Whether it starts is not shown: wx would report a failure in a
    // dialog of its own.
    wxLogNull quiet;
    wxLaunchDefaultBrowser(wxString::FromUTF8(url));
}

void CTARVOlisterView::OnRClickDeviceList(long item) {
    if (ListText(*m_listDevices, item, kUrlColumn).empty()) {
        return;
    }
    CopyUrlToClipboard(static_cast<int>(item), kUrlColumn);
}

void CTARVOlisterView::CopyUrlToClipboard(int item, int subItem) {
    CClipboard& clipboard = *m_pClipboard;
    for (int failures = 0; !clipboard.Open(*this);) {
        if (++failures == kClipboardAttempts) {
            ShowError(res::IDS_CLIPBOARD_NOT_OPENED);
            return;
        }
        // Not wxMilliSleep: a child process ending would cut its pause short.
        std::this_thread::sleep_for(kClipboardRetry);
    }
    if (!clipboard.Empty()) {
        // Closed before the box: an open clipboard would keep every other
        // program from it for as long as the box waits for the user.
        clipboard.Close();
        ShowError(res::IDS_CLIPBOARD_NOT_CLEARED);
        return;
    }
    const bool placed = clipboard.SetText(ListText(*m_listDevices, item, subItem));
    clipboard.Close();
    if (!placed) {
        // Nothing was copied, so "Copied" would be untrue.
        ShowError(res::IDS_CLIPBOARD_NOT_OPENED);
        return;
    }
    ShowMessage(kIconInformation, res::IDS_COPIED, res::IDS_URL_COPIED);
}

void CTARVOlisterView::ShowMessage(int iconIndex, unsigned int captionId, unsigned int textId) {
    const wxString text = wxString::FromUTF8(res::LoadString(textId));
    const wxString caption = wxString::FromUTF8(res::LoadString(captionId));
    const bool known = iconIndex >= 0 && iconIndex < static_cast<int>(std::size(kIconStyles));
    const long icon = known ? kIconStyles[iconIndex] : wxICON_NONE;
    wxMessageDialog box(this, text, caption, wxOK | icon);
    box.ShowModal();
}

void CTARVOlisterView::ShowError(unsigned int textId) {
    ShowMessage(kIconError, res::IDS_ERROR, textId);
}

void CTARVOlisterView::PrepareSortKeys() {
    for (long i = 0; i < m_listDevices->GetRowCount(); ++i) {
        const auto data = static_cast<std::uint32_t>(m_listDevices->GetRowData(i));
        const std::uint32_t keyed = (data & 0xFFFFu) | (static_cast<std::uint32_t>(i) << 16);
        if (!m_listDevices->SetRowData(i, keyed)) {
            break;
        }
    }
}

void CTARVOlisterView::OnColumnClickDeviceList(int column) {
    // wx reports a click beside the last header as column -1; it names no column.
    if (column < 0) {
        return;
    }
    const auto sortColumn = static_cast<std::uint16_t>(column);
    std::uint16_t direction = 0;
    if (sortColumn == m_nSortColumn) {
        direction = static_cast<std::uint16_t>(1 - m_nSortDescending);
    }
    PrepareSortKeys();
    g_pSortList = m_listDevices;
    TakeSortTexts(sortColumn);
    m_listDevices->SortRows(&CompareRows,
                            static_cast<wxIntPtr>((std::uint32_t{direction} << 16) | sortColumn));
    DropSortTexts();
    m_nSortColumn = sortColumn;
    m_nSortDescending = direction;
    // Sorting an empty list changes nothing visible; the column and direction
    // are remembered all the same.
    if (m_listDevices->GetRowCount() > 0 && sortColumn < m_listDevices->GetColumnCount()) {
        m_listDevices->ShowSortIndicator(sortColumn, direction == 0);
    } else {
        m_listDevices->RemoveSortIndicator();
    }
}
