// The device list on GTK: GTK's own tree view (wxDataViewCtrl) over a virtual
// list of the rows, which assistive technology reads as a table with its
// headers and cells. wx's own list would be drawn by wx, and a screen reader
// would find nothing in it.
#include <list>
#include <vector>

#include <wx/dataview.h>

#include "ui/DeviceListCtrl.h"
#include "ui/GtkCalls.h"

namespace {

// The rows' texts, asked for by the tree view for the rows it draws and by
// assistive technology for the cells it reads.
class CRowModel final : public wxDataViewVirtualListModel {
public:
    explicit CRowModel(const CDeviceListCtrl& list) : m_list(list) {}

    void GetValueByRow(wxVariant& value, unsigned int row, unsigned int col) const override {
        value = m_list.GetRowText(static_cast<long>(row), static_cast<int>(col));
    }
    bool SetValueByRow(const wxVariant& /*value*/, unsigned int /*row*/,
                       unsigned int /*col*/) override {
        return false;
    }

private:
    const CDeviceListCtrl& m_list;
};

// A GtkTreePath freed when it goes out of scope.
class CTreePath {
public:
    CTreePath() = default;
    CTreePath(const CTreePath&) = delete;
    CTreePath& operator=(const CTreePath&) = delete;
    ~CTreePath() {
        if (m_path != nullptr) {
            gtkcalls::Get().gtk_tree_path_free(m_path);
        }
    }
    gtkcalls::GtkTreePath** Out() { return &m_path; }
    gtkcalls::GtkTreePath* Get() const { return m_path; }

private:
    gtkcalls::GtkTreePath* m_path = nullptr;
};

class CDataViewDeviceList final : public wxDataViewCtrl, public CDeviceListCtrl {
public:
    CDataViewDeviceList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
        : wxDataViewCtrl(parent, id, pos, size, wxDV_MULTIPLE | wxBORDER_SIMPLE),
          m_model(new CRowModel(*this)) {
        AssociateModel(m_model.get());
        // The tree view takes the focus; the scrolled window around it would
        // be one more stop for assistive technology, with nothing to say.
        SetCanFocus(false);
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        // GTK's own type-ahead box would search the first column, whose texts
        // all start alike; the list finds rows by their MAC address instead
        // (CDeviceListCtrl::TypeAhead).
        if (gtk.gtk_tree_view_set_enable_search != nullptr) {
            gtk.gtk_tree_view_set_enable_search(TreeView(), 0);
        }
        // GTK's tree view keeps the presses on its rows for itself, and wx
        // sees only the buttons coming up: the presses are watched on the
        // tree view before it takes them, and a click counts only when the
        // button went down and came up on the same row, as on the system's
        // list on Windows.
        if (gtk.g_signal_connect_data != nullptr) {
            gtk.g_signal_connect_data(TreeView(), "button-press-event",
                                      reinterpret_cast<gtkcalls::GCallback>(&OnButtonPress), this,
                                      nullptr, 0);
        }
        // A press that does reach wx (one sent to the window by a program)
        // counts the same.
        Bind(wxEVT_LEFT_DOWN, &CDataViewDeviceList::OnButtonDown, this);
        Bind(wxEVT_RIGHT_DOWN, &CDataViewDeviceList::OnButtonDown, this);
        Bind(wxEVT_LEFT_UP, &CDataViewDeviceList::OnButtonUp, this);
        Bind(wxEVT_RIGHT_UP, &CDataViewDeviceList::OnButtonUp, this);
    }

    ~CDataViewDeviceList() override {
        // The tree view lets go of the rows before they are gone.
        AssociateModel(nullptr);
    }

    wxWindow& Window() override { return *this; }

    void AddColumn(const wxString& heading, int width) override {
        const int column = ColumnCount();
        wxDataViewColumn* added =
            AppendTextColumn(heading, static_cast<unsigned int>(column), wxDATAVIEW_CELL_INERT,
                             width, wxALIGN_LEFT, wxDATAVIEW_COL_RESIZABLE);
        // A header is pressed by the mouse, the keyboard or assistive
        // technology; GTK says "clicked" for each of them, wx only for the mouse.
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        // A heading longer than its column (another language's) widens it,
        // so that the header shows it whole.
        if (added != nullptr && gtk.gtk_tree_view_column_get_button != nullptr &&
            gtk.gtk_widget_get_preferred_width != nullptr) {
            int least = 0;
            int natural = 0;
            gtk.gtk_widget_get_preferred_width(
                gtk.gtk_tree_view_column_get_button(added->GetGtkHandle()), &least, &natural);
            if (least > width) {
                added->SetWidth(least);
            }
        }
        if (added != nullptr && gtk.g_signal_connect_data != nullptr) {
            m_columnSlots.push_back(ColumnSlot{this, column});
            gtk.g_signal_connect_data(added->GetGtkHandle(), "clicked",
                                      reinterpret_cast<gtkcalls::GCallback>(&OnHeaderClicked),
                                      &m_columnSlots.back(), nullptr, 0);
        }
    }
    int ColumnCount() const override { return static_cast<int>(GetColumnCount()); }
    wxString ColumnHeading(int column) const override {
        const wxDataViewColumn* c = ColumnAt(column);
        return c != nullptr ? c->GetTitle() : wxString();
    }
    int ColumnWidth(int column) const override {
        const wxDataViewColumn* c = ColumnAt(column);
        return c != nullptr ? c->GetWidth() : 0;
    }
    void SetRowStyles() override {
        // GTK's tree view selects whole rows by itself and has no hot-tracking
        // or one-click activation styles to set.
    }
    void SetAccessibleName(const wxString& name) override {
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        if (gtk.gtk_widget_get_accessible == nullptr || gtk.atk_object_set_name == nullptr) {
            return;
        }
        if (gtkcalls::AtkObject* accessible = gtk.gtk_widget_get_accessible(GtkGetTreeView())) {
            gtk.atk_object_set_name(accessible, name.utf8_str());
        }
    }

    bool IsRowSelected(long row) const override {
        return row >= 0 && row < GetRowCount() && IsSelected(Item(row));
    }
    void SelectRow(long row, bool select) override {
        if (row < 0 || row >= GetRowCount()) {
            return;
        }
        if (select) {
            Select(Item(row));
        } else {
            Unselect(Item(row));
        }
    }
    long GetFocusedRow() const override {
        const wxDataViewItem current = GetCurrentItem();
        return current.IsOk() ? static_cast<long>(m_model->GetRow(current)) : -1;
    }
    void FocusRow(long row) override {
        if (row >= 0 && row < GetRowCount()) {
            SetCurrentItem(Item(row));
        }
    }
    void SelectAllRows(bool select) override {
        if (select) {
            SelectAll();
        } else {
            UnselectAll();
        }
    }
    void EnsureRowVisible(long row) override {
        if (row >= 0 && row < GetRowCount()) {
            EnsureVisible(Item(row));
        }
    }

    void ShowSortArrow(int column, bool ascending) override {
        RemoveSortArrow();
        if (wxDataViewColumn* c = ColumnAt(column)) {
            c->SetSortOrder(ascending);
        }
    }
    void RemoveSortArrow() override {
        for (int i = 0; i < ColumnCount(); ++i) {
            if (ColumnAt(i)->IsSortKey()) {
                ColumnAt(i)->UnsetAsSortKey();
            }
        }
    }
    int SortArrowColumn() const override {
        for (int i = 0; i < ColumnCount(); ++i) {
            if (ColumnAt(i)->IsSortKey()) {
                return i;
            }
        }
        return -1;
    }
    bool IsSortArrowAscending() const override {
        const int column = SortArrowColumn();
        return column < 0 || ColumnAt(column)->IsSortOrderAscending();
    }

    wxWindow& ClickWindow() override { return *this; }
    wxWindow& KeyWindow() override { return *this; }

    // The mouse events wx gives this control come from the tree view's rows
    // window and carry its coordinates.
    long RowAt(const wxPoint& point) const override {
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        if (gtk.gtk_tree_view_get_path_at_pos == nullptr ||
            gtk.gtk_tree_path_get_indices == nullptr || gtk.gtk_tree_path_free == nullptr) {
            return -1;
        }
        CTreePath path;
        if (gtk.gtk_tree_view_get_path_at_pos(TreeView(), point.x, point.y, path.Out(), nullptr,
                                              nullptr, nullptr) == 0 ||
            path.Get() == nullptr) {
            return -1;
        }
        const int* indices = gtk.gtk_tree_path_get_indices(path.Get());
        return indices != nullptr && indices[0] < GetRowCount() ? indices[0] : -1;
    }
    wxRect RowRect(long row) const override {
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        if (row < 0 || row >= GetRowCount() ||
            gtk.gtk_tree_view_convert_widget_to_bin_window_coords == nullptr) {
            return {};
        }
        wxRect rect = GetItemRect(Item(row));
        if (rect.IsEmpty()) {
            return rect;
        }
        int x = 0;
        int y = 0;
        gtk.gtk_tree_view_convert_widget_to_bin_window_coords(TreeView(), rect.x, rect.y, &x, &y);
        rect.SetPosition(wxPoint(x, y));
        return rect;
    }

protected:
    void RowsChanged(Change change, long row) override {
        switch (change) {
            case Change::kAppended:
                if (row == 0) {
                    // A whole search's rows at once: the tree view takes them
                    // in one pass rather than one insertion a row.
                    m_model->Reset(static_cast<unsigned int>(GetRowCount()));
                } else {
                    for (long i = row; i < GetRowCount(); ++i) {
                        m_model->RowAppended();
                    }
                }
                break;
            case Change::kCleared:
                m_model->Reset(0);
                break;
            case Change::kReordered:
                Reordered();
                break;
        }
    }

private:
    struct ColumnSlot {
        CDataViewDeviceList* list;
        int column;
    };

    static void OnHeaderClicked(gtkcalls::GtkTreeViewColumn* /*column*/, void* data) {
        const auto* slot = static_cast<const ColumnSlot*>(data);
        slot->list->NotifyColumnClick(slot->column);
    }

    // GDK's kinds of button press, buttons and modifier keys.
    static constexpr int kButtonPress = 4;
    static constexpr unsigned int kLeftButton = 1;
    static constexpr unsigned int kRightButton = 3;
    static constexpr unsigned int kShiftMask = 1U << 0;
    static constexpr unsigned int kControlMask = 1U << 2;

    // The last press on the rows, for the button-up that ends it.
    struct Press {
        unsigned int button = 0;
        long row = -1;
        // Ctrl or Shift held: the press only changes the selection.
        bool selecting = false;
        // The second (or third) press of a double-click.
        bool repeated = false;
    };

    // Runs before the tree view handles the press; returns false so that it
    // still does (selection, focus, dragging).
    static int OnButtonPress(GtkWidget* view, gtkcalls::GdkEvent* event, void* data) {
        auto* self = static_cast<CDataViewDeviceList*>(data);
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        if (gtk.gdk_event_get_event_type == nullptr || gtk.gdk_event_get_window == nullptr ||
            gtk.gdk_event_get_button == nullptr || gtk.gdk_event_get_coords == nullptr ||
            gtk.gdk_event_get_state == nullptr || gtk.gtk_tree_view_get_bin_window == nullptr) {
            return 0;
        }
        Press press;
        gtk.gdk_event_get_button(event, &press.button);
        if (gtk.gdk_event_get_event_type(event) != kButtonPress) {
            // A double-click opens once, with its first click, as on
            // Windows' list: its second press opens nothing more.
            press = self->m_press;
            press.repeated = true;
            self->m_press = press;
            return 0;
        }
        unsigned int state = 0;
        gtk.gdk_event_get_state(event, &state);
        press.selecting = (state & (kShiftMask | kControlMask)) != 0;
        double x = 0;
        double y = 0;
        // Only a press on the rows' window names a row; one on a header does not.
        if (gtk.gdk_event_get_window(event) == gtk.gtk_tree_view_get_bin_window(view) &&
            gtk.gdk_event_get_coords(event, &x, &y) != 0) {
            press.row = self->RowAt(wxPoint(static_cast<int>(x), static_cast<int>(y)));
        }
        self->m_press = press;
        return 0;
    }

    void OnButtonDown(wxMouseEvent& event) {
        event.Skip();
        Press press;
        press.button = event.GetEventType() == wxEVT_RIGHT_DOWN ? kRightButton : kLeftButton;
        press.row = RowAt(event.GetPosition());
        press.selecting = event.ControlDown() || event.ShiftDown();
        m_press = press;
    }

    void OnButtonUp(wxMouseEvent& event) {
        event.Skip();
        const bool right = event.GetEventType() == wxEVT_RIGHT_UP;
        const Press press = m_press;
        m_press = Press{};
        // A drag opens nothing, wherever it ends: the row under the release
        // may not be the one pressed, nor even one in sight.
        const long row = RowAt(event.GetPosition());
        if (press.button != (right ? kRightButton : kLeftButton) || press.row != row ||
            press.repeated) {
            return;
        }
        if (!right && press.selecting) {
            return;
        }
        NotifyRowClick(row, right);
    }

    // Told as a sort tells GTK's own lists: the tree view moves its rows, with
    // their selection and the cursor, and assistive technology learns the new
    // order of the cells it has read.
    void Reordered() {
        const gtkcalls::Calls& gtk = gtkcalls::Get();
        gtkcalls::GtkTreeModel* model = gtk.gtk_tree_view_get_model != nullptr
                                            ? gtk.gtk_tree_view_get_model(TreeView())
                                            : nullptr;
        if (model == nullptr || gtk.gtk_tree_path_new == nullptr ||
            gtk.gtk_tree_model_rows_reordered == nullptr || gtk.gtk_tree_path_free == nullptr ||
            ReorderedFrom().empty()) {
            m_model->Reset(static_cast<unsigned int>(GetRowCount()));
            return;
        }
        gtkcalls::GtkTreePath* top = gtk.gtk_tree_path_new();
        std::vector<int> from = ReorderedFrom();
        gtk.gtk_tree_model_rows_reordered(model, top, nullptr, from.data());
        gtk.gtk_tree_path_free(top);
    }

    wxDataViewItem Item(long row) const { return m_model->GetItem(static_cast<unsigned int>(row)); }
    wxDataViewColumn* ColumnAt(int column) const {
        return column >= 0 && column < ColumnCount()
                   ? wxDataViewCtrl::GetColumn(static_cast<unsigned int>(column))
                   : nullptr;
    }
    GtkWidget* TreeView() const { return const_cast<CDataViewDeviceList*>(this)->GtkGetTreeView(); }

    wxObjectDataPtr<CRowModel> m_model;
    Press m_press;
    // Where each header's "clicked" finds its column; never moved once taken.
    std::list<ColumnSlot> m_columnSlots;
};

}  // namespace

CDeviceListCtrl* CDeviceListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                         const wxSize& size) {
    return new CDataViewDeviceList(parent, id, pos, size);
}
