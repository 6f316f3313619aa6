// The device list: a report list whose rows live here, not in the control.
//
// wx's own list measures every text it is given, which made 10,000 rows take
// most of a second to fill; this list only tells the control how many rows
// there are and hands it the texts of the rows it draws. Sorting works on the
// rows here, through the same comparison callback and item data as the
// control's own sort.
#pragma once

#include <array>
#include <vector>

#include <wx/listctrl.h>

class CDeviceListCtrl : public wxListCtrl {
public:
    static constexpr int kColumns = 4;
    using RowTexts = std::array<wxString, kColumns>;

    CDeviceListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                    long style);

    // Appends a row with item data 0 and returns its index.
    long AppendRow(const RowTexts& texts);
    // Deletes every row and the sort arrow.
    void ClearRows();
    long GetRowCount() const { return static_cast<long>(m_rows.size()); }
    // The row's text in a column; empty for a row or column that does not exist.
    wxString GetRowText(long row, int column) const;
    // Changes one text of an existing row; false for a row or column that does not exist.
    bool SetRowText(long row, int column, const wxString& text);
    wxUIntPtr GetRowData(long row) const;
    bool SetRowData(long row, wxUIntPtr data);
    // Sorts the rows as wxListCtrl::SortItems does: `compare` sees the rows'
    // item data and `sortParam`. The order of rows that compare equal is kept,
    // and selected rows stay selected where they go.
    void SortRows(wxListCtrlCompare compare, wxIntPtr sortParam);

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    struct Row {
        RowTexts texts;
        wxUIntPtr data = 0;
        // Taken while a sort runs, to put the selection back where the row went.
        bool selected = false;
        bool focused = false;
    };
    void RowsChanged();

    std::vector<Row> m_rows;
};
