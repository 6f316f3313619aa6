// Row clicks on the system's list view (Windows), and the styles that say how
// its rows meet the mouse. While a button is down the list view follows the
// mouse itself, to tell a click from a drag, and the button-up never reaches
// the window's handlers; the list view reports the click instead, by a
// notification naming the row, when the button comes up.
#include <functional>
#include <utility>

#include <windows.h>

#include <commctrl.h>

#include "ui/DeviceListCtrl.h"
#include "ui/TARVOlisterView.h"

namespace {

class CNotifyingDeviceList final : public CDeviceListCtrl {
public:
    // `onClick` gets the row (-1 for none) and whether the right button clicked.
    using ClickHandler = std::function<void(long item, bool right)>;

    CNotifyingDeviceList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                         long style, ClickHandler onClick)
        : CDeviceListCtrl(parent, id, pos, size, style), m_onClick(std::move(onClick)) {}

    bool MSWOnNotify(int idCtrl, WXLPARAM lParam, WXLPARAM* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == static_cast<HWND>(GetHWND()) &&
            (header->code == NM_CLICK || header->code == NM_RCLICK)) {
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            m_onClick(click->iItem, header->code == NM_RCLICK);
            // The list view's own handling (none for a click) is left as it was.
            *result = 0;
            return false;
        }
        return CDeviceListCtrl::MSWOnNotify(idCtrl, lParam, result);
    }

private:
    ClickHandler m_onClick;
};

}  // namespace

CDeviceListCtrl* CTARVOlisterView::NewDeviceList(wxWindowID id, const wxPoint& pos,
                                                 const wxSize& size, long style) {
    return new CNotifyingDeviceList(this, id, pos, size, style, [this](long item, bool right) {
        if (right) {
            OnRClickDeviceList(item);
        } else {
            OnClickDeviceList(item);
        }
    });
}

void CTARVOlisterView::BindRowClicks() {}

void CTARVOlisterView::SetRowStyles() {
    // Exactly these, in place of wx's own (label tips, header drag and drop,
    // sub-item images): the row under the mouse is underlined and a click
    // opens it, and the headers stay in their order: 0x860. wx's double
    // buffering is kept where it turned it on, on every real Windows PC
    // (0x10860 there; Wine's list view has none and reads 0x860): it changes
    // nothing but the flicker.
    DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT;
    if (m_listDevices->IsDoubleBuffered()) {
        styles |= LVS_EX_DOUBLEBUFFER;
    }
    // A mask of 0 sets every style bit: those not given are cleared.
    ::SendMessage(static_cast<HWND>(m_listDevices->GetHWND()), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                  static_cast<LPARAM>(styles));
}
