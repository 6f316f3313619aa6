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

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "res/Resources.h"
#include "ui/DeviceListCtrl.h"
#include "ui/TARVOlisterView.h"
#include "ui/Translate.h"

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
// The rows keep no texts, so this also forms each text once rather than at
// every comparison.
struct SortTexts {
    int column = -1;
    std::vector<std::string> byPosition;
};
SortTexts g_sortTexts;

std::string ListText(const CDeviceListCtrl& list, long item, int column) {
    return list.GetRowTextUtf8(item, column);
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

// The text at `position`; `scratch` holds it when it is not one taken before
// the sort.
const std::string& SortTextAt(std::uint16_t position, int column, std::string& scratch) {
    if (column == g_sortTexts.column) {
        if (position < g_sortTexts.byPosition.size()) {
            return g_sortTexts.byPosition[position];
        }
        scratch.clear();
        return scratch;
    }
    // Outside a sort the rows stay where they are.
    scratch = g_pSortList != nullptr ? ListText(*g_pSortList, position, column) : std::string();
    return scratch;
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
    std::string scratch1;
    std::string scratch2;
    const std::string& t1 = SortTextAt(p1, column, scratch1);
    const std::string& t2 = SortTextAt(p2, column, scratch2);
    if ((param >> 16) != 0) {
        return Sign(std::strcmp(t2.c_str(), t1.c_str()));
    }
    return Sign(std::strcmp(t1.c_str(), t2.c_str()));
}

void CTARVOlisterView::BindListActions() {
    m_listDevices->SetColumnClickHandler([this](int column) { OnColumnClickDeviceList(column); });
    m_listDevices->SetRowClickHandler([this](long item, bool right) {
        if (right) {
            OnRClickDeviceList(item);
        } else {
            OnClickDeviceList(item);
        }
    });
    m_listDevices->KeyWindow().Bind(wxEVT_KEY_DOWN, &CTARVOlisterView::OnRowKey, this);
    m_listDevices->KeyWindow().Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        if (!m_listDevices->TypeAhead(event)) {
            event.Skip();
        }
    });
}

long CTARVOlisterView::KeyboardRow() const {
    const long focused = m_listDevices->GetFocusedRow();
    if (focused >= 0) {
        return focused;
    }
    for (long row = 0; row < m_listDevices->GetRowCount(); ++row) {
        if (m_listDevices->IsRowSelected(row)) {
            return row;
        }
    }
    return -1;
}

void CTARVOlisterView::OnRowKey(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Ctrl+A selects every row, on both systems (Windows' list has no key
    // for it).
    if (key == 'A' && event.GetModifiers() == wxMOD_CONTROL) {
        m_listDevices->SelectAllRows(true);
        return;
    }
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
    const wxString text = ui::TrRes(textId);
    const wxString caption = ui::TrRes(captionId);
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
    // A click beside the last header names no column.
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
    if (m_listDevices->GetRowCount() > 0 && sortColumn < m_listDevices->ColumnCount()) {
        m_listDevices->ShowSortArrow(sortColumn, direction == 0);
    } else {
        m_listDevices->RemoveSortArrow();
    }
}
