// Row clicks on wx's own list (GTK): the rows are drawn in a child window,
// which gets the mouse buttons as they go down and up.
#include <wx/event.h>

#include "ui/DeviceListCtrl.h"
#include "ui/TARVOlisterView.h"

CDeviceListCtrl* CTARVOlisterView::NewDeviceList(wxWindowID id, const wxPoint& pos,
                                                 const wxSize& size, long style) {
    return new CDeviceListCtrl(this, id, pos, size, style);
}

void CTARVOlisterView::BindRowClicks() {
    wxWindow* rows = GetRowClickWindow();
    rows->Bind(wxEVT_LEFT_DOWN, &CTARVOlisterView::OnRowMouse, this);
    rows->Bind(wxEVT_LEFT_UP, &CTARVOlisterView::OnRowMouse, this);
    rows->Bind(wxEVT_RIGHT_DOWN, &CTARVOlisterView::OnRowMouse, this);
    rows->Bind(wxEVT_RIGHT_UP, &CTARVOlisterView::OnRowMouse, this);
}

void CTARVOlisterView::OnRowMouse(wxMouseEvent& event) {
    // The list selects and tracks rows as usual.
    event.Skip();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        m_bLeftDownOnRows = true;
        return;
    }
    if (type == wxEVT_RIGHT_DOWN) {
        m_bRightDownOnRows = true;
        return;
    }
    // Like the system's list, a click counts when the button comes up again.
    bool& wasDown = type == wxEVT_LEFT_UP ? m_bLeftDownOnRows : m_bRightDownOnRows;
    if (!wasDown) {
        return;
    }
    wasDown = false;
    const long item = RowAt(event.GetPosition());
    if (type == wxEVT_LEFT_UP) {
        OnClickDeviceList(item);
    } else {
        OnRClickDeviceList(item);
    }
}

void CTARVOlisterView::SetRowStyles() {
    // wx's own list selects whole rows by itself and has no hot-tracking or
    // one-click activation styles to set.
}
