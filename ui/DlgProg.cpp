#include "ui/DlgProg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/debug.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "discovery/DataManage.h"
#include "discovery/LocalAddrTable.h"
#include "platform/AddrTableSource.h"
#include "res/Resources.h"
#include "res/WxIds.h"
#include "ui/Accessibility.h"
#include "ui/DialogUnits.h"
#include "ui/TextFit.h"
#include "ui/Translate.h"

namespace {

const CDlgProg::TestSettings* g_pTestSettings = nullptr;

// Template 132, in dialog units of the dialog's own font.
constexpr int kDialogWidthDu = 277;
constexpr int kDialogHeightDu = 83;

constexpr DuRect kCancelDu{112, 62, 50, 14};
constexpr DuRect kLine1Du{18, 6, 243, 8};
constexpr DuRect kLine2Du{18, 17, 243, 8};
constexpr DuRect kLine3Du{18, 28, 243, 8};
constexpr DuRect kProgressDu{17, 40, 243, 14};

// The target's own texts. A target is matched by its exact value, so a known
// kind with a version-bound bit added is not known here.
struct TargetTexts {
    SearchTarget target;
    unsigned int searching;
    unsigned int notFound;
    unsigned int missing;
};
constexpr TargetTexts kTargetTexts[] = {
    {kTargetG20A, res::IDS_SEARCHING_G20A, res::IDS_NOT_FOUND_G20A, res::IDS_MISSING_G20A},
    {kTargetG20B, res::IDS_SEARCHING_G20B, res::IDS_NOT_FOUND_G20B, res::IDS_MISSING_G20B},
    {kTarget57L, res::IDS_SEARCHING_57L, res::IDS_NOT_FOUND_57L, res::IDS_MISSING_57L},
    {kTargetListed, res::IDS_SEARCHING_G20A_57L, res::IDS_NOT_FOUND_G20A_57L,
     res::IDS_MISSING_G20A_57L},
    {kTarget57LSub, res::IDS_SEARCHING_57L_SUB, res::IDS_NOT_FOUND_57L_SUB,
     res::IDS_MISSING_57L_SUB},
};

const TargetTexts* FindTargetTexts(SearchTarget target) {
    for (const TargetTexts& t : kTargetTexts) {
        if (t.target == target) {
            return &t;
        }
    }
    return nullptr;
}

wxString Load(unsigned int id) {
    return ui::TrRes(id);
}

// Takes the semaphore for one scope, as a single lock on it would.
class CSingleLock {
public:
    explicit CSingleLock(CDlgSemaphore& semaphore) : m_semaphore(semaphore) {}
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    void Lock() { m_bLocked = m_semaphore.Lock(); }
    void Unlock() {
        if (m_bLocked) {
            m_semaphore.Unlock();
            m_bLocked = false;
        }
    }

private:
    CDlgSemaphore& m_semaphore;
    bool m_bLocked = false;
};

}  // namespace

bool CDlgSemaphore::Lock() {
    if (m_owner.load() == std::this_thread::get_id()) {
        wxFAIL_MSG("the search dialog's semaphore was taken twice on one thread");
        return false;
    }
    m_sem.acquire();
    m_owner.store(std::this_thread::get_id());
    return true;
}

void CDlgSemaphore::Unlock() {
    m_owner.store(std::thread::id{});
    m_sem.release();
}

void CDlgProg::InstallTestSettings(const TestSettings* settings) {
    g_pTestSettings = settings;
}

wxString CDlgProg::SearchingText(SearchTarget target) {
    const TargetTexts* t = FindTargetTexts(target);
    return t != nullptr ? Load(t->searching) : wxString();
}

wxString CDlgProg::NotFoundText(SearchTarget target) {
    const TargetTexts* t = FindTargetTexts(target);
    return t != nullptr ? Load(t->notFound) : wxString();
}

wxString CDlgProg::MissingCaption(SearchTarget target) {
    const TargetTexts* t = FindTargetTexts(target);
    return t != nullptr ? Load(t->missing) : wxString();
}

CDlgProg::CDlgProg(SearchTarget target, wxWindow* pParent, CDataManage& store)
    : wxDialog(pParent, wxids::FromResource(res::IDD_SEARCH), _("Search..."), wxDefaultPosition,
               wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_store(store),
      m_timer(this, kTimerId) {
    CreateControls();
    FitToTexts(target);
    // Its texts, and the report that nothing was found, are read out when it
    // appears, as a dialog's are.
    MarkAsDialog(*this);

    m_nTarget = target;
    m_strLine1 = wxString();
    m_strLine2 = SearchingText(target);
    m_strLine3 = Load(res::IDS_WAIT_A_MOMENT);

    m_nTimerId = 0;
    m_nTicks = 0;
    m_nIfCount = 0;
    m_nTickLimit = kTicksPerInterface;
    m_pIfEntries = nullptr;

    ReplyOptions replyOptions;
    platform::IAddrTableSource* addrSource = &platform::SystemAddrTable();
    if (g_pTestSettings != nullptr) {
        m_nTickMs = g_pTestSettings->tickMs;
        replyOptions = g_pTestSettings->reply;
        if (g_pTestSettings->addrSource != nullptr) {
            addrSource = g_pTestSettings->addrSource;
        }
    }
    m_pReply = std::make_unique<CReply>(store, replyOptions);
    m_pAddrTable = std::make_unique<CLocalAddrTable>(*addrSource);

    Bind(wxEVT_INIT_DIALOG, &CDlgProg::OnInitDialogEvent, this);
    Bind(wxEVT_TIMER, &CDlgProg::OnTimerEvent, this, kTimerId);
    Bind(wxEVT_CHAR_HOOK, &CDlgProg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CDlgProg::OnCloseWindow, this);
    Bind(wxEVT_BUTTON, &CDlgProg::OnCancelCommand, this, wxID_CANCEL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnClickedCancelSearch(); },
        wxids::FromResource(res::IDC_CANCEL_SEARCH));
}

CDlgProg::~CDlgProg() {
    m_timer.Stop();
    // The worker reads the interface entries until it ends, and deleting the
    // search waits for that end: the table must go second.
    m_pReply.reset();
    m_pAddrTable.reset();
}

void CDlgProg::CreateControls() {
    auto pos = [this](const DuRect& r) { return DuPos(*this, r); };
    auto size = [this](const DuRect& r) { return DuSize(*this, r); };
    SetClientSize(ConvertDialogToPixels(wxSize(kDialogWidthDu, kDialogHeightDu)));

    // Template order, which is also the tab order. The button is an ordinary
    // one: not the default button, and not the standard Cancel either.
    m_btnCancel = new wxButton(this, wxids::FromResource(res::IDC_CANCEL_SEARCH), _("Cancel"),
                               pos(kCancelDu), size(kCancelDu));
    // "1", "2" and "3" stand in until the initialisation writes the real lines.
    new wxStaticText(this, wxids::FromResource(res::IDC_LINE1), "1", pos(kLine1Du), size(kLine1Du),
                     wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    new wxStaticText(this, wxids::FromResource(res::IDC_LINE2), "2", pos(kLine2Du), size(kLine2Du),
                     wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    new wxStaticText(this, wxids::FromResource(res::IDC_LINE3), "3", pos(kLine3Du), size(kLine3Du),
                     wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    m_progress =
        new wxGauge(this, wxids::FromResource(res::IDC_SEARCH_PROGRESS), 100, pos(kProgressDu),
                    size(kProgressDu), wxGA_HORIZONTAL | wxGA_SMOOTH | wxBORDER_SIMPLE);
}

void CDlgProg::FitToTexts(SearchTarget target) {
    // Every text either state shows, sized for now: the dialog does not
    // change its size while it is open.
    const wxString lines[] = {SearchingText(target), NotFoundText(target),
                              Load(res::IDS_PUSH_TO_RETURN), Load(res::IDS_WAIT_A_MOMENT)};
    const wxSize template1 = DuSize(*this, kLine1Du);
    int wider = 0;
    for (unsigned int id : {res::IDC_LINE1, res::IDC_LINE2, res::IDC_LINE3}) {
        auto* line = static_cast<wxStaticText*>(FindWindow(wxids::FromResource(id)));
        const wxSize need =
            ui::FitStaticText(*line, {lines[0], lines[1], lines[2], lines[3]}, template1);
        wider = std::max(wider, need.x - template1.x);
        line->SetSize(wxSize(line->GetSize().x, need.y));
    }
    const wxSize button = DuSize(*this, kCancelDu);
    const wxSize buttonNeeds =
        ui::FitButton(*m_btnCancel, {m_btnCancel->GetLabel(), Load(res::IDS_RETURN)}, button);
    if (wider == 0 && buttonNeeds == button) {
        return;
    }
    // A longer line widens the lines, the bar and the dialog alike; the
    // button stays in the middle.
    for (unsigned int id :
         {res::IDC_LINE1, res::IDC_LINE2, res::IDC_LINE3, res::IDC_SEARCH_PROGRESS}) {
        wxWindow* w = FindWindow(wxids::FromResource(id));
        w->SetSize(wxSize(w->GetSize().x + wider, w->GetSize().y));
    }
    const wxSize client = GetClientSize();
    SetClientSize(wxSize(client.x + wider, client.y));
    const wxPoint at = m_btnCancel->GetPosition();
    m_btnCancel->SetSize(at.x + wider / 2 - (buttonNeeds.x - button.x) / 2, at.y, buttonNeeds.x,
                         buttonNeeds.y);
}

int CDlgProg::DoModal() {
    CentreOverOwner();
    return ShowModal();
}

void CDlgProg::CentreOverOwner() {
    // With no parent the dialog still belongs to the main window, and stands
    // in the middle of it.
    wxWindow* owner = GetParentForModalDialog(GetParent(), GetWindowStyle());
    if (owner == nullptr) {
        CentreOnScreen();
        return;
    }
    const wxRect area = owner->GetScreenRect();
    const wxSize size = GetSize();
    Move(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2);
}

void CDlgProg::DoDataExchange() {
    const struct {
        unsigned int id;
        const wxString& text;
    } lines[] = {
        {res::IDC_LINE1, m_strLine1},
        {res::IDC_LINE2, m_strLine2},
        {res::IDC_LINE3, m_strLine3},
    };
    for (const auto& line : lines) {
        if (wxWindow* w = FindWindow(wxids::FromResource(line.id))) {
            w->SetLabel(line.text);
        }
    }
}

bool CDlgProg::TransferDataToWindow() {
    const bool ok = wxDialog::TransferDataToWindow();
    DoDataExchange();
    return ok;
}

void CDlgProg::OnInitDialogEvent(wxInitDialogEvent& /*event*/) {
    OnInitDialog();
}

bool CDlgProg::OnInitDialog() {
    TransferDataToWindow();

    m_pAddrTable->Enumerate(m_nIfCount, m_pIfEntries);
    if (m_nIfCount > 0) {
        m_nTickLimit = static_cast<std::int16_t>(kTicksPerInterface * m_nIfCount);
    }

    // A limit cut below 1 by the 16-bit cut still gives the bar a valid range.
    m_progress->SetRange(std::max<int>(m_nTickLimit, 0));
    m_nProgressPos = 0;
    m_progress->SetValue(0);

    m_nTimerId = m_timer.Start(m_nTickMs) ? kTimerId : 0;

    m_pReply->StartSearch(m_nTarget, 0, m_nIfCount, m_pIfEntries);

    m_btnCancel->SetFocus();
    return true;
}

void CDlgProg::StepIt() {
    const int top = m_progress->GetRange();
    int pos = m_nProgressPos + 1;
    if (pos > top) {
        pos = top > 0 ? pos % top : 0;
    }
    m_nProgressPos = pos;
    m_progress->SetValue(pos);
}

void CDlgProg::OnTimerEvent(wxTimerEvent& event) {
    OnTimer(static_cast<std::uintptr_t>(event.GetId()));
}

void CDlgProg::OnTimer(std::uintptr_t /*nIDEvent*/) {
    CSingleLock lock(m_semaphore);
    lock.Lock();

    StepIt();
    ++m_nTicks;
    if (m_nTicks >= static_cast<std::int32_t>(m_nTickLimit)) {
        if (m_nTimerId != 0) {
            m_timer.Stop();
            m_nTimerId = 0;
        }
        if (m_store.GetDeviceCount() > 0) {
            // Queued, not run here: the cancel path takes the semaphore this
            // handler holds. It runs once the handler has returned, as the
            // Escape key would.
            auto* escape = new wxKeyEvent(wxEVT_CHAR_HOOK);
            escape->m_keyCode = WXK_ESCAPE;
            escape->SetEventObject(this);
            escape->SetId(GetId());
            GetEventHandler()->QueueEvent(escape);
        } else {
            m_strLine2 = Load(res::IDS_PUSH_TO_RETURN);
            m_strLine3 = wxString();
            wxString text = Load(res::IDS_RETURN);
            m_btnCancel->SetLabel(text);
            m_strLine1 = NotFoundText(m_nTarget);
            text = MissingCaption(m_nTarget);
            SetTitle(text);
            TransferDataToWindow();
        }
    }

    lock.Unlock();
}

void CDlgProg::StopAndClose() {
    CSingleLock lock(m_semaphore);
    lock.Lock();
    if (m_nTimerId != 0) {
        m_timer.Stop();
        m_nTimerId = 0;
    }
    m_pReply->StopSearch();
    lock.Unlock();

    // A second way out queued behind the first finds the dialog already ended.
    if (IsModal()) {
        EndModal(wxID_CANCEL);
    }
}

void CDlgProg::OnCancel() {
    StopAndClose();
}

void CDlgProg::OnClickedCancelSearch() {
    StopAndClose();
}

void CDlgProg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    event.Skip();
}

void CDlgProg::OnCloseWindow(wxCloseEvent& /*event*/) {
    // The close box: the dialog object belongs to its caller, so it is only
    // ended here, never destroyed.
    OnCancel();
}

void CDlgProg::OnCancelCommand(wxCommandEvent& /*event*/) {
    OnCancel();
}
