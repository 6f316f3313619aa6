// The device list: the rows of a search, and the system's own list control
// that shows them.
//
// A row keeps the record it was made from, not its texts: the texts are
// formed when something asks for them (the control drawing the rows on
// screen, a screen reader reading a cell, a sort, a copy, a save), so a list
// of 65,536 units costs a few bytes a row. The control only learns how many rows there
// are and asks for the texts of those it shows.
//
// The control is the system's own, so that assistive technology reads it as a
// table: GTK's tree view on Linux (through wxDataViewCtrl), the system's list
// view on Windows. Each system's file makes the control, reports clicks on rows
// and headers, and keeps the selection and the keyboard focus; the rows, their
// texts and the sort are kept here, the same on both.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/listbase.h>
#include <wx/string.h>

#include "discovery/Types.h"

class wxWindow;

class CDeviceListCtrl {
public:
    static constexpr int kColumns = 4;

    // The list control of this system, a child window of `parent`, in report
    // form with several rows selectable and no sorting of its own.
    static CDeviceListCtrl* Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size);

    CDeviceListCtrl() = default;
    CDeviceListCtrl(const CDeviceListCtrl&) = delete;
    CDeviceListCtrl& operator=(const CDeviceListCtrl&) = delete;
    // The control is a window: its parent deletes it.
    virtual ~CDeviceListCtrl() = default;

    virtual wxWindow& Window() = 0;
    const wxWindow& Window() const { return const_cast<CDeviceListCtrl*>(this)->Window(); }

    // --- columns: headings, and widths in pixels ---
    virtual void AddColumn(const wxString& heading, int width) = 0;
    virtual int ColumnCount() const = 0;
    virtual wxString ColumnHeading(int column) const = 0;
    virtual int ColumnWidth(int column) const = 0;
    // The styles that say how rows meet the mouse, where the control has any.
    virtual void SetRowStyles() = 0;
    // The name assistive technology reads for the list; it is not shown.
    virtual void SetAccessibleName(const wxString& name) = 0;

    // --- rows ---
    // Appends one row per record; the texts are the record's as the result
    // rows form them.
    void AppendUnits(const std::vector<DeviceInfo>& units);
    // Deletes every row and the sort arrow.
    void ClearRows();
    long GetRowCount() const { return static_cast<long>(m_rows.size()); }
    // The row's text in a column; empty for a row or column that does not exist.
    wxString GetRowText(long row, int column) const;
    std::string GetRowTextUtf8(long row, int column) const;
    // Appends the row's texts of every column, separated by tabs, with no line end.
    void AppendRowLineUtf8(long row, std::string& text) const;
    // The unit a row was made from; one of kind kKindNone for a row that does
    // not exist.
    DeviceInfo GetRowUnit(long row) const;
    // Sorts the rows by their texts in `column` with CompareRows. Rows whose
    // texts are equal keep their order, and the selection and the keyboard
    // focus stay with their rows.
    void SortRows(int column, bool descending);

    // --- selection and keyboard focus ---
    virtual bool IsRowSelected(long row) const = 0;
    virtual void SelectRow(long row, bool select) = 0;
    // The row with the keyboard focus, -1 for none.
    virtual long GetFocusedRow() const = 0;
    virtual void FocusRow(long row) = 0;
    // Selects every row (Ctrl+A), or none.
    virtual void SelectAllRows(bool select) = 0;
    // Scrolls the list until the row is in sight.
    virtual void EnsureRowVisible(long row) = 0;

    // --- type-ahead ---
    // A key typed in the list: characters typed less than a second apart form
    // the start of a MAC address, in any case, and the first row whose address
    // starts so becomes the one selected row, with the keyboard focus (Enter
    // then opens it). False for a key that types nothing, which the list
    // handles as before.
    bool TypeAhead(const wxKeyEvent& event);

    // --- the sort arrow in the header ---
    virtual void ShowSortArrow(int column, bool ascending) = 0;
    virtual void RemoveSortArrow() = 0;
    // The column that shows the arrow, -1 for none.
    virtual int SortArrowColumn() const = 0;
    virtual bool IsSortArrowAscending() const = 0;

    // --- clicks and keys ---
    // The window that gets the clicks on rows, the row under a point of it
    // (-1 for none) and where a row stands in it (empty when not shown).
    virtual wxWindow& ClickWindow() = 0;
    virtual long RowAt(const wxPoint& point) const = 0;
    virtual wxRect RowRect(long row) const = 0;
    // The window that gets the keys while the list has the focus.
    virtual wxWindow& KeyWindow() = 0;
    // A click on a row (the row, -1 when it hit none; true for the right
    // button) and on a header (its column), as the system reports them.
    void SetRowClickHandler(std::function<void(long item, bool right)> handler) {
        m_onRowClick = std::move(handler);
    }
    void SetColumnClickHandler(std::function<void(int column)> handler) {
        m_onColumnClick = std::move(handler);
    }

protected:
    enum class Change {
        kAppended,   // rows were added at the end
        kCleared,    // every row went
        kReordered,  // the same rows in another order (see ReorderedFrom)
    };
    // Tells the control; `row` is the first appended or the changed row.
    virtual void RowsChanged(Change change, long row) = 0;
    // After a kReordered change: the row now at each position stood at
    // position ReorderedFrom()[position] before.
    const std::vector<int>& ReorderedFrom() const { return m_reorderedFrom; }

    void NotifyRowClick(long item, bool right) const;
    void NotifyColumnClick(int column) const;

private:
    // 16 bytes: the record's values.
    struct Row {
        std::uint64_t mac = 0;
        std::uint32_t address = 0;
        std::uint16_t version = 0;
        std::int8_t kind = kKindNone;
    };
    bool HasRow(long row) const { return row >= 0 && row < GetRowCount(); }

    std::vector<Row> m_rows;
    std::vector<int> m_reorderedFrom;
    // What type-ahead has gathered, in lower case, and when the last key came.
    std::string m_typed;
    long m_typedAt = 0;
    std::function<void(long, bool)> m_onRowClick;
    std::function<void(int)> m_onColumnClick;
};

// The order of two texts of the sorted column: negative when t1 comes first,
// positive when t2 does, 0 when they are equal. Texts compare byte by byte, as
// unsigned values (strcmp), so case counts and numbers are not read as
// numbers; descending reverses the order.
int CompareRows(const std::string& t1, const std::string& t2, bool descending);
