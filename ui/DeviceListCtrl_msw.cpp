// The device list on Windows: the system's own list view, virtual (it asks
// for the texts of the rows it shows), which Windows' accessibility reads by
// itself. While a button is down the list view follows the mouse itself, to
// tell a click from a drag, and the button-up never reaches the window's
// handlers; the list view reports the click instead, by a notification naming
// the row, when the button comes up.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <wx/listctrl.h>

#include "ui/DeviceListCtrl.h"

namespace {

class CListViewDeviceList final : public wxListCtrl, public CDeviceListCtrl {
public:
    CListViewDeviceList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
        : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SIMPLE) {
        Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) {
            // wx reports a click beside the last header as column -1; it names no column.
            if (event.GetColumn() >= 0) {
                NotifyColumnClick(event.GetColumn());
            }
        });
    }

    wxWindow& Window() override { return *this; }

    void AddColumn(const wxString& heading, int width) override {
        InsertColumn(wxListCtrl::GetColumnCount(), heading, wxLIST_FORMAT_LEFT, width);
    }
    int ColumnCount() const override { return wxListCtrl::GetColumnCount(); }
    wxString ColumnHeading(int column) const override {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        return GetColumn(column, item) ? item.GetText() : wxString();
    }
    int ColumnWidth(int column) const override { return GetColumnWidth(column); }

    void SetRowStyles() override {
        // Exactly these, in place of wx's own (label tips, header drag and drop,
        // sub-item images): the row under the mouse is underlined and a click
        // opens it, and the headers stay in their order: 0x860. wx's double
        // buffering is kept where it turned it on, on every real Windows PC
        // (0x10860 there; Wine's list view has none and reads 0x860): it changes
        // nothing but the flicker.
        DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT;
        if (IsDoubleBuffered()) {
            styles |= LVS_EX_DOUBLEBUFFER;
        }
        // A mask of 0 sets every style bit: those not given are cleared.
        ::SendMessage(Hwnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles));
    }

    void SetAccessibleName(const wxString& name) override {
        // A list view takes its accessible name from a label beside it, and
        // the list has none on screen; the name is annotated on the window
        // instead, as Windows' accessibility lets any program do. The window
        // text, which a list view never shows, carries it too, for readers
        // that take a control's name from its text.
        SetLabel(name);
        IAccPropServices* services = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IAccPropServices, reinterpret_cast<void**>(&services))) ||
            services == nullptr) {
            return;
        }
        services->SetHwndPropStr(Hwnd(), static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                 PROPID_ACC_NAME, name.wc_str());
        services->Release();
    }

    bool IsRowSelected(long row) const override {
        return row >= 0 && row < GetRowCount() && GetItemState(row, wxLIST_STATE_SELECTED) != 0;
    }
    void SelectRow(long row, bool select) override {
        SetItemState(row, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    long GetFocusedRow() const override {
        const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        return focused < GetRowCount() ? focused : -1;
    }
    void FocusRow(long row) override {
        SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    void SelectAllRows(bool select) override {
        // Row -1 stands for every row.
        SetItemState(-1, select ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    void EnsureRowVisible(long row) override {
        if (row >= 0 && row < GetRowCount()) {
            EnsureVisible(row);
        }
    }

    void ShowSortArrow(int column, bool ascending) override {
        ShowSortIndicator(column, ascending);
    }
    void RemoveSortArrow() override { RemoveSortIndicator(); }
    int SortArrowColumn() const override { return GetSortIndicator(); }
    bool IsSortArrowAscending() const override { return IsAscendingSortIndicator(); }

    wxWindow& ClickWindow() override { return *this; }
    wxWindow& KeyWindow() override { return *this; }
    long RowAt(const wxPoint& point) const override {
        int flags = 0;
        const long item = const_cast<CListViewDeviceList*>(this)->HitTest(point, flags);
        return (flags & wxLIST_HITTEST_ONITEM) != 0 ? item : -1;
    }
    wxRect RowRect(long row) const override {
        wxRect rect;
        return GetItemRect(row, rect) ? rect : wxRect();
    }

    bool MSWOnNotify(int idCtrl, WXLPARAM lParam, WXLPARAM* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == Hwnd() && (header->code == NM_CLICK || header->code == NM_RCLICK)) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            // The list view reports a click with Ctrl or Shift as any other,
            // after it has changed the selection: such a click only selects.
            // The keys are read as they were for the button-up too, as not
            // every list view fills in the record's key flags.
            const bool selecting = (click->uKeyFlags & (LVKF_CONTROL | LVKF_SHIFT)) != 0 ||
                                   ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_SHIFT) < 0;
            if (header->code == NM_RCLICK || !selecting) {
                NotifyRowClick(click->iItem, header->code == NM_RCLICK);
            }
            // The list view's own handling (none for a click) is left as it was.
            *result = 0;
            return false;
        }
        return wxListCtrl::MSWOnNotify(idCtrl, lParam, result);
    }

protected:
    wxString OnGetItemText(long item, long column) const override {
        return GetRowText(item, static_cast<int>(column));
    }

    void RowsChanged(Change /*change*/, long /*row*/) override {
        // Rows appended one by one (a search lists them in a loop) cost only this.
        if (GetItemCount() != GetRowCount()) {
            SetItemCount(GetRowCount());
        }
        Refresh();
    }

private:
    HWND Hwnd() const { return static_cast<HWND>(GetHWND()); }
};

}  // namespace

CDeviceListCtrl* CDeviceListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size) {
    return new CListViewDeviceList(parent, id, pos, size);
}
