// What the rows of the device list are for: a left click or Enter opens the
// unit's page in the browser, a right click, the context-menu key or Shift+F10
// copies its URL, Ctrl+C copies the selected rows, a header click sorts.
#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <thread>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "res/Resources.h"
#include "ui/Browser.h"
#include "ui/DeviceListCtrl.h"
#include "ui/TARVOlisterView.h"
#include "ui/Translate.h"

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

std::string ListText(const CDeviceListCtrl& list, long item, int column) {
    return list.GetRowTextUtf8(item, column);
}

}  // namespace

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
    if ((key == 'C' || key == 'c') && event.GetModifiers() == wxMOD_CONTROL) {
        CopySelectedRows();
        return;
    }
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
    if (!url.empty()) {
        ui::OpenInBrowser(url);
    }
}

void CTARVOlisterView::OnRClickDeviceList(long item) {
    if (ListText(*m_listDevices, item, kUrlColumn).empty()) {
        return;
    }
    CopyUrlToClipboard(static_cast<int>(item), kUrlColumn);
}

bool CTARVOlisterView::PutOnClipboard(const std::string& text) {
    CClipboard& clipboard = *m_pClipboard;
    for (int failures = 0; !clipboard.Open(*this);) {
        if (++failures == kClipboardAttempts) {
            ShowError(res::IDS_CLIPBOARD_NOT_OPENED);
            return false;
        }
        // Not wxMilliSleep: a child process ending would cut its pause short.
        std::this_thread::sleep_for(kClipboardRetry);
    }
    if (!clipboard.Empty()) {
        // Closed before the box: an open clipboard would keep every other
        // program from it for as long as the box waits for the user.
        clipboard.Close();
        ShowError(res::IDS_CLIPBOARD_NOT_CLEARED);
        return false;
    }
    const bool placed = clipboard.SetText(text);
    clipboard.Close();
    if (!placed) {
        // Nothing was copied, so "Copied" would be untrue.
        ShowError(res::IDS_CLIPBOARD_NOT_OPENED);
        return false;
    }
    return true;
}

void CTARVOlisterView::CopyUrlToClipboard(int item, int subItem) {
    if (PutOnClipboard(ListText(*m_listDevices, item, subItem))) {
        ShowMessage(kIconInformation, res::IDS_COPIED, res::IDS_URL_COPIED);
    }
}

std::string CTARVOlisterView::SelectedRowsText() const {
    std::string text;
    const long count = m_listDevices->GetRowCount();
    for (long row = 0; row < count; ++row) {
        if (!m_listDevices->IsRowSelected(row)) {
            continue;
        }
        m_listDevices->AppendRowLineUtf8(row, text);
        text += kClipboardLineEnd;
    }
    return text;
}

void CTARVOlisterView::CopySelectedRows() {
    const std::string text = SelectedRowsText();
    // No row selected: nothing to copy, as with a click below the last row.
    if (text.empty()) {
        return;
    }
    if (PutOnClipboard(text)) {
        ShowMessage(kIconInformation, res::IDS_COPIED, res::IDS_ROWS_COPIED);
    }
}

void CTARVOlisterView::ShowMessage(int iconIndex, unsigned int captionId, unsigned int textId) {
    ShowMessage(iconIndex, captionId, ui::TrRes(textId));
}

void CTARVOlisterView::ShowMessage(int iconIndex, unsigned int captionId, const wxString& text) {
    const wxString caption = ui::TrRes(captionId);
    const bool known = iconIndex >= 0 && iconIndex < static_cast<int>(std::size(kIconStyles));
    const long icon = known ? kIconStyles[iconIndex] : wxICON_NONE;
    wxMessageDialog box(this, text, caption, wxOK | icon);
    box.ShowModal();
}

void CTARVOlisterView::ShowError(unsigned int textId) {
    ShowMessage(kIconError, res::IDS_ERROR, textId);
}

void CTARVOlisterView::ShowError(const wxString& text) {
    ShowMessage(kIconError, res::IDS_ERROR, text);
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
    m_listDevices->SortRows(sortColumn, direction != 0);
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
