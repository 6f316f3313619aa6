#include "ui/DeviceListCtrl.h"

#include <algorithm>

CDeviceListCtrl::CDeviceListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL) {}

long CDeviceListCtrl::AppendRow(const RowTexts& texts) {
    m_rows.push_back(Row{texts, 0});
    RowsChanged();
    const long row = GetRowCount() - 1;
    // Told as wx's own list tells an insertion, for whoever watches the rows.
    wxListEvent inserted(wxEVT_LIST_INSERT_ITEM, GetId());
    inserted.SetEventObject(this);
    inserted.SetIndex(row);
    GetEventHandler()->ProcessEvent(inserted);
    return row;
}

void CDeviceListCtrl::ClearRows() {
    m_rows.clear();
    // Rows that come next stand unsorted, so no arrow may claim otherwise.
    RemoveSortIndicator();
    RowsChanged();
}

wxString CDeviceListCtrl::GetRowText(long row, int column) const {
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= kColumns) {
        return wxString();
    }
    return m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

bool CDeviceListCtrl::SetRowText(long row, int column, const wxString& text) {
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= kColumns) {
        return false;
    }
    m_rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] = text;
    RefreshItem(row);
    return true;
}

wxUIntPtr CDeviceListCtrl::GetRowData(long row) const {
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)].data : 0;
}

bool CDeviceListCtrl::SetRowData(long row, wxUIntPtr data) {
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    m_rows[static_cast<std::size_t>(row)].data = data;
    return true;
}

void CDeviceListCtrl::SortRows(wxListCtrlCompare compare, wxIntPtr sortParam) {
    // The selection and the focus belong to rows, not to positions: they move
    // with their rows, as in the system's own list.
    for (Row& row : m_rows) {
        row.selected = false;
        row.focused = false;
    }
    for (long i = -1; (i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;) {
        m_rows[static_cast<std::size_t>(i)].selected = true;
    }
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0 && focused < GetRowCount()) {
        m_rows[static_cast<std::size_t>(focused)].focused = true;
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const Row& a, const Row& b) {
        return compare(static_cast<wxIntPtr>(a.data), static_cast<wxIntPtr>(b.data), sortParam) < 0;
    });
    if (!m_rows.empty()) {
        SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    for (long i = 0; i < GetRowCount(); ++i) {
        const Row& row = m_rows[static_cast<std::size_t>(i)];
        if (row.selected || row.focused) {
            const long state = (row.selected ? wxLIST_STATE_SELECTED : 0) |
                               (row.focused ? wxLIST_STATE_FOCUSED : 0);
            SetItemState(i, state, state);
        }
    }
    RowsChanged();
}

wxString CDeviceListCtrl::OnGetItemText(long item, long column) const {
    return GetRowText(item, static_cast<int>(column));
}

void CDeviceListCtrl::RowsChanged() {
    // Rows appended one by one (a search lists them in a loop) cost only this.
    if (GetItemCount() != GetRowCount()) {
        SetItemCount(GetRowCount());
    }
    Refresh();
}
