#include "ui/TARVOlisterView.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "discovery/DataManage.h"
#include "discovery/ResultRows.h"
#include "res/Resources.h"
#include "res/WxIds.h"
#include "ui/DialogUnits.h"
#include "ui/DlgProg.h"
#include "ui/RowDump.h"
#include "ui/TextFit.h"
#include "ui/Translate.h"

namespace {

// Where template 131 puts its controls, in dialog units. The layout replaces
// positions at run time; the button and hint lines keep these sizes.
constexpr int kFormWidthDu = 300;
constexpr int kFormHeightDu = 186;

constexpr DuRect kFindDu{8, 146, 50, 14};
constexpr DuRect kListDu{8, 3, 284, 140};
constexpr DuRect kHintLeftDu{8, 163, 284, 8};
constexpr DuRect kHintRightDu{8, 172, 284, 8};

constexpr const char* kHintLeftText = wxTRANSLATE("Left-Click:  Browse the Web page within LAN.");
constexpr const char* kHintRightText = wxTRANSLATE("Right-Click:  Copy URL to the clipboard.");

// What a screen reader calls the list; the window shows no name for it.
// TRANSLATORS: the device list's name, read by screen readers only.
constexpr const char* kListName = wxTRANSLATE("TARVO units");

// Room a column header needs beside its heading's text.
constexpr int kHeadingPaddingDu = 12;

struct ColumnSpec {
    const char* heading;
    int width;  // pixels
};

constexpr ColumnSpec kColumns[] = {
    {wxTRANSLATE("Model"), 100},
    {wxTRANSLATE("MAC address"), 120},
    {wxTRANSLATE("Local URL"), 300},
    {wxTRANSLATE("Firmware Ver."), 120},
};

// Controls that are disabled while a search runs.
constexpr unsigned int kSearchTimeControls[] = {res::IDC_FIND};

}  // namespace

CTARVOlisterView::CTARVOlisterView(wxWindow* parent, CDataManage& store)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_store(store) {
    SetClientSize(GetFormSize());

    // Created in template order, which is also the tab order.
    auto pos = [this](const DuRect& r) { return DuPos(*this, r); };
    auto size = [this](const DuRect& r) { return DuSize(*this, r); };

    m_btnFind = new wxButton(this, wxids::FromResource(res::IDC_FIND), _("Find"), pos(kFindDu),
                             size(kFindDu));
    // Report view, several rows selectable, no sorting of its own.
    m_listDevices = CDeviceListCtrl::Create(this, wxids::FromResource(res::IDC_DEVICE_LIST),
                                            pos(kListDu), size(kListDu));
    m_staticHintLeft =
        new wxStaticText(this, wxids::FromResource(res::IDC_HINT_LEFT), ui::Tr(kHintLeftText),
                         pos(kHintLeftDu), size(kHintLeftDu), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    m_staticHintRight =
        new wxStaticText(this, wxids::FromResource(res::IDC_HINT_RIGHT), ui::Tr(kHintRightText),
                         pos(kHintRightDu), size(kHintRightDu), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    FitControlsToTexts();

    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { QueueFind(); },
        wxids::FromResource(res::ID_FILE_FIND));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { QueueFind(); }, wxids::FromResource(res::IDC_FIND));
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnSaveList(); },
        wxids::FromResource(res::ID_FILE_SAVE_LIST));
    Bind(wxEVT_SIZE, &CTARVOlisterView::OnSizeEvent, this);
    Bind(wxEVT_DPI_CHANGED, &CTARVOlisterView::OnDpiChangedEvent, this);
    // Clicks on rows and on column headers.
    BindListActions();
}

CTARVOlisterView::~CTARVOlisterView() = default;

void CTARVOlisterView::FitControlsToTexts() {
    // The template's sizes, unless a language's text needs more: the button
    // grows to the right, the hint lines grow in height (a taller script).
    m_btnFind->SetSize(ui::FitButton(*m_btnFind, {m_btnFind->GetLabel()}, DuSize(*this, kFindDu)));
    const wxSize hintLeft = DuSize(*this, kHintLeftDu);
    const wxSize hintRight = DuSize(*this, kHintRightDu);
    m_staticHintLeft->SetSize(
        ui::FitStaticText(*m_staticHintLeft, {m_staticHintLeft->GetLabel()}, hintLeft));
    m_staticHintRight->SetSize(
        ui::FitStaticText(*m_staticHintRight, {m_staticHintRight->GetLabel()}, hintRight));
    // Taller hint lines move the rows above them up by as much, so the form's
    // rows keep the distances they have in English.
    m_nHintGrowth = std::max(m_staticHintLeft->GetSize().y - hintLeft.y,
                             m_staticHintRight->GetSize().y - hintRight.y);
}

wxSize CTARVOlisterView::GetFormSize() const {
    return ConvertDialogToPixels(wxSize(kFormWidthDu, kFormHeightDu));
}

void CTARVOlisterView::OnInitialUpdate() {
    // The view has no sunken edge of its own (wxBORDER_NONE), so there is no
    // edge to take away here.
    if (wxWindow* frame = GetParent()) {
        frame->Layout();
    }
    ResizeParentToFit(true);
    SetupColumns();
    const wxSize size = GetSize();
    ApplyFormLayout(size.x, size.y);
    m_bLayoutReady = true;
}

void CTARVOlisterView::ResizeParentToFit(bool shrinkOnly) {
    wxWindow* frame = GetParent();
    if (frame == nullptr) {
        return;
    }
    const wxSize form = GetFormSize();
    const wxSize view = GetSize();
    wxSize client = frame->GetClientSize();
    if (!shrinkOnly || view.x > form.x) {
        client.x -= view.x - form.x;
    }
    if (!shrinkOnly || view.y > form.y) {
        client.y -= view.y - form.y;
    }
    frame->SetClientSize(client);
    // The frame gives its one child the whole client area.
    frame->Layout();
}

int CTARVOlisterView::HeadingWidth(const wxString& heading) const {
    // The heading's text and the header's padding, which 12 dialog units
    // hold on Windows' list header. GTK's list measures its own header, whose
    // theme pads more, and widens the column further where it must.
    return GetTextExtent(heading).x + ConvertDialogToPixels(wxSize(kHeadingPaddingDu, 0)).x;
}

void CTARVOlisterView::SetupColumns() {
    for (const ColumnSpec& c : kColumns) {
        // Widths are given at 96 DPI and grow with the window's display scale,
        // and a column is wider only where its heading needs it.
        const wxString heading = ui::Tr(c.heading);
        m_listDevices->AddColumn(heading, std::max(FromDIP(c.width), HeadingWidth(heading)));
    }
    m_listDevices->SetRowStyles();
    m_listDevices->SetAccessibleName(ui::Tr(kListName));
}

void CTARVOlisterView::ApplyFormLayout(int width, int height) {
    struct Placement {
        wxWindow* window;
        int x;
        int y;
        int cx;
        int cy;
    };
    auto presentWidth = [](wxWindow* w) { return w != nullptr ? w->GetSize().x : 0; };
    auto presentHeight = [](wxWindow* w) { return w != nullptr ? w->GetSize().y : 0; };
    // The offsets are pixels at 96 DPI, scaled to the window's display scale
    // like the fonts that size the controls.
    const int margin = FromDIP(8);
    // Hint lines made taller by their language push the rows above them up
    // (none in English).
    const int grown = m_nHintGrowth;
    // Only the list follows the view's size; a view too small for it gives it no room.
    const Placement placements[] = {
        {&m_listDevices->Window(), margin, FromDIP(3), std::max(0, width - FromDIP(16)),
         std::max(0, height - FromDIP(68) - 2 * grown)},
        {m_btnFind, margin, height - FromDIP(62) - 2 * grown, presentWidth(m_btnFind),
         presentHeight(m_btnFind)},
        {m_staticHintLeft, margin, height - FromDIP(35) - 2 * grown, presentWidth(m_staticHintLeft),
         presentHeight(m_staticHintLeft)},
        {m_staticHintRight, margin, height - FromDIP(20) - grown, presentWidth(m_staticHintRight),
         presentHeight(m_staticHintRight)},
    };
    for (const Placement& p : placements) {
        if (p.window == nullptr) {
            continue;
        }
        p.window->SetSize(p.x, p.y, p.cx, p.cy, wxSIZE_ALLOW_MINUS_ONE);
        p.window->Show();
    }
}

void CTARVOlisterView::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    OnSize(0, event.GetSize().x, event.GetSize().y);
}

void CTARVOlisterView::OnDpiChangedEvent(wxDPIChangedEvent& event) {
    // The list scales its columns itself, and the frame's new size lays the
    // form out again.
    event.Skip();
    FitControlsToTexts();
    if (m_bLayoutReady) {
        const wxSize size = GetSize();
        ApplyFormLayout(size.x, size.y);
    }
}

void CTARVOlisterView::OnSize(unsigned int /*nType*/, int cx, int cy) {
    // A plain panel never shows scroll bars, so only the layout is left to do.
    if (m_bLayoutReady && cx > 0 && cy > 0) {
        ApplyFormLayout(cx, cy);
    }
}

void CTARVOlisterView::EnableControls(bool enable) {
    for (unsigned int id : kSearchTimeControls) {
        if (wxWindow* w = FindWindow(wxids::FromResource(id))) {
            w->Enable(enable);
        }
    }
}

void CTARVOlisterView::QueueFind() {
    // The search dialog's modal loop is started from the main loop, not from
    // inside the handling of the press: a button pressed through the
    // accessibility bus's action is handled inside that bus's call, and a
    // modal loop there would leave assistive technology unanswered for the
    // whole search.
    if (m_bFindQueued) {
        return;
    }
    m_bFindQueued = true;
    CallAfter([this] {
        m_bFindQueued = false;
        OnFind();
    });
}

void CTARVOlisterView::OnFind() {
    EnableControls(false);
    m_listDevices->ClearRows();
    RunSearch();
    EnableControls(true);
}

void CTARVOlisterView::RunSearch() {
    // The dialog stops the worker on every way out, so the store is settled
    // when it returns; whatever it holds is listed, also after a Cancel. The
    // dialog itself, and with it the worker's thread, lives until the rows
    // are made.
    CDlgProg dlg(kTargetListed, nullptr, m_store);
    dlg.DoModal();

    if (m_store.GetDeviceCount() > 0) {
        wxBusyCursor wait;
        ListStoreRows();
    }
    if (m_listDevices->GetRowCount() > 0) {
        // The keyboard lands on the first row, so the arrow keys, Enter and
        // the menu key work at once, and a screen reader reads that row. It
        // is selected too: GTK's list spends the first arrow key on selecting
        // the row with the focus when none is selected.
        m_listDevices->SelectRow(0, true);
        m_listDevices->FocusRow(0);
        m_listDevices->Window().SetFocus();
    }
    DumpRowsForTests(*m_listDevices);
}

void CTARVOlisterView::ListStoreRows() {
    // The rows keep the units' records; their texts are formed when shown.
    m_listDevices->AppendUnits(discovery::UnitRecords(m_store));
}
