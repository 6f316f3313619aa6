/*
 * Keeps the list's rows as small records and forms their texts on request, leaving the display to
 * a derived control. Each change to the rows is made first and then announced with RowsChanged,
 * because the control may ask for the count and texts in answer. A sort also lends the control a
 * map of old positions, which is emptied before SortRows returns.
 */
#include "ui/DeviceListCtrl.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <wx/window.h>

#include "discovery/ResultRows.h"

void CDeviceListCtrl::AppendUnits(const std::vector<DeviceInfo>& units) {
    const long first = GetRowCount();
    m_rows.reserve(m_rows.size() + units.size());
    for (const DeviceInfo& info : units) {
        Row row;
        row.mac = info.mac;
        row.address = info.address;
        row.version = info.version;
        row.kind = static_cast<std::int8_t>(info.kind);
        m_rows.push_back(row);
    }
    // The announced row is the count before the append: 2 units added to 3 rows announce row 3. An
    // empty batch announces nothing.
    if (!units.empty()) {
        RowsChanged(Change::kAppended, first);
    }
}

void CDeviceListCtrl::ClearRows() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    // Rows that come next stand unsorted, so no arrow may claim otherwise.
    RemoveSortArrow();
    RowsChanged(Change::kCleared, 0);
}

DeviceInfo CDeviceListCtrl::GetRowUnit(long row) const {
    DeviceInfo info;
    if (HasRow(row)) {
        const Row& r = m_rows[static_cast<std::size_t>(row)];
        info.kind = static_cast<DeviceKind>(r.kind);
        info.mac = r.mac;
        info.address = r.address;
        info.version = r.version;
    }
    return info;
}

void CDeviceListCtrl::AppendRowLineUtf8(long row, std::string& text) const {
    for (int column = 0; column < kColumns; ++column) {
        if (column > 0) {
            text += '\t';
        }
        text += GetRowTextUtf8(row, column);
    }
}

std::string CDeviceListCtrl::GetRowTextUtf8(long row, int column) const {
    if (!HasRow(row) || column < 0 || column >= kColumns) {
        return {};
    }
    return discovery::RowText(GetRowUnit(row), column);
}

wxString CDeviceListCtrl::GetRowText(long row, int column) const {
    return wxString::FromUTF8(GetRowTextUtf8(row, column));
}

int CompareRows(const std::string& t1, const std::string& t2, bool descending) {
    const int order = std::strcmp(t1.c_str(), t2.c_str());
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before it is
    // negated: 7 becomes 1, or -1 when descending.
    const int sign = (order > 0) - (order < 0);
    return descending ? -sign : sign;
}

void CDeviceListCtrl::SortRows(int column, bool descending) {
    const auto count = static_cast<std::size_t>(GetRowCount());
    // The selection and the focus belong to rows, not to positions: they move
    // with their rows, as in the system's own list.
    std::vector<char> selected(count);
    for (std::size_t i = 0; i < count; ++i) {
        selected[i] = IsRowSelected(static_cast<long>(i)) ? 1 : 0;
    }
    const long focused = GetFocusedRow();

    // The rows keep no texts: each is formed once here, not at every
    // comparison, and the sort moves positions, not rows.
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        texts.push_back(GetRowTextUtf8(static_cast<long>(i), column));
    }
    std::vector<int> from(count);
    std::iota(from.begin(), from.end(), 0);
    // Descending flips the comparison instead of reversing the result, so equal texts keep their
    // order in both directions. Texts C, A, B sorted ascending leave 1, 2, 0 here.
    std::stable_sort(from.begin(), from.end(), [&](int a, int b) {
        return CompareRows(texts[static_cast<std::size_t>(a)], texts[static_cast<std::size_t>(b)],
                           descending) < 0;
    });
    texts.clear();
    texts.shrink_to_fit();
    std::vector<Row> sorted;
    sorted.reserve(count);
    for (const int old : from) {
        sorted.push_back(m_rows[static_cast<std::size_t>(old)]);
    }
    m_rows.swap(sorted);
    m_reorderedFrom.swap(from);
    RowsChanged(Change::kReordered, 0);

    // The control may have moved the selection itself, so only rows that differ are touched. With
    // the map 1, 2, 0, a selection at old position 0 is wanted at position 2.
    for (std::size_t pos = 0; pos < count; ++pos) {
        const bool want = selected[static_cast<std::size_t>(m_reorderedFrom[pos])] != 0;
        if (IsRowSelected(static_cast<long>(pos)) != want) {
            SelectRow(static_cast<long>(pos), want);
        }
    }
    if (focused >= 0 && static_cast<std::size_t>(focused) < count) {
        // Reads the map backwards, from old position to new; it holds each position once, so a
        // focus within range is found.
        const auto at = std::find(m_reorderedFrom.begin(), m_reorderedFrom.end(), focused);
        const long now = static_cast<long>(at - m_reorderedFrom.begin());
        if (GetFocusedRow() != now) {
            FocusRow(now);
        }
    }
    m_reorderedFrom.clear();
    m_reorderedFrom.shrink_to_fit();
}

void CDeviceListCtrl::NotifyRowClick(long item, bool right) const {
    // Calling an empty std::function throws, so a click with no handler set is dropped.
    if (m_onRowClick) {
        m_onRowClick(item, right);
    }
}

void CDeviceListCtrl::NotifyColumnClick(int column) const {
    if (m_onColumnClick) {
        m_onColumnClick(column);
    }
}
