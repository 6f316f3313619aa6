// The modal search dialog: runs one search from start to end, shows progress
// on a fixed time budget, stops the worker on every way out, and tells the
// user when nothing was found.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>

#include <wx/dialog.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "discovery/Reply.h"
#include "discovery/Types.h"

class CDataManage;
class CLocalAddrTable;
class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxGauge;
class wxInitDialogEvent;
class wxKeyEvent;
class wxTimerEvent;

namespace platform {
class IAddrTableSource;
}

// A lock with a count of one that serialises the dialog's tick and its
// stop-and-close path. It is not re-entrant: a second take on the thread that
// holds it would wait for ever, so such a take is refused and reported as a
// programming error instead.
class CDlgSemaphore {
public:
    // False when this thread already holds the lock (nothing is taken then).
    bool Lock();
    void Unlock();

private:
    std::binary_semaphore m_sem{1};
    std::atomic<std::thread::id> m_owner{};
};

class CDlgProg : public wxDialog {
public:
    static constexpr int kTimerId = 1;
    static constexpr int kTickMs = 250;
    static constexpr int kTicksPerInterface = 28;

    // Settings a test may put in place for every dialog constructed while they
    // are installed. The program installs none, so it always searches with the
    // fixed ports, the system's interface table and a 250 ms tick.
    struct TestSettings {
        int tickMs = kTickMs;
        ReplyOptions reply;                                // the search's ports
        platform::IAddrTableSource* addrSource = nullptr;  // the system's table when null
    };
    // Null puts the program's own values back.
    static void InstallTestSettings(const TestSettings* settings);

    // The search stores its records in `store`, the application's one store.
    CDlgProg(SearchTarget target, wxWindow* pParent, CDataManage& store);
    ~CDlgProg() override;
    CDlgProg(const CDlgProg&) = delete;
    CDlgProg& operator=(const CDlgProg&) = delete;

    // Runs the dialog modally. Every way out ends it with wxID_CANCEL, once
    // the worker has stopped.
    int DoModal();

    // Writes the three line texts into the static lines; nothing is read back.
    void DoDataExchange();
    bool TransferDataToWindow() override;
    bool OnInitDialog();
    void OnTimer(std::uintptr_t nIDEvent);
    void OnCancel();
    void OnClickedCancelSearch();

    // The texts that depend on the search target; empty for a target the
    // dialog does not know.
    static wxString SearchingText(SearchTarget target);
    static wxString NotFoundText(SearchTarget target);
    static wxString MissingCaption(SearchTarget target);

    // Members in the order the dialog's state is described; public so that
    // tests can look at the state they drive.
    CDlgSemaphore m_semaphore;
    wxGauge* m_progress = nullptr;
    wxButton* m_btnCancel = nullptr;
    wxString m_strLine1;
    wxString m_strLine2;
    wxString m_strLine3;
    std::unique_ptr<CReply> m_pReply;
    std::unique_ptr<CLocalAddrTable> m_pAddrTable;
    std::uintptr_t m_nTimerId = 0;
    std::int32_t m_nTicks = 0;
    SearchTarget m_nTarget = 0;
    std::int16_t m_nTickLimit = kTicksPerInterface;
    std::int32_t m_nIfCount = 0;
    AddrEntry* m_pIfEntries = nullptr;

private:
    void CreateControls();
    // Makes the lines, the bar, the button and the dialog as large as the
    // texts the dialog will show for `target` need; the template's sizes in
    // English.
    void FitToTexts(SearchTarget target);
    void StopAndClose();
    // The progress bar's step, which starts over from the bottom once it
    // passes the top of the range.
    void StepIt();
    void CentreOverOwner();

    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnCancelCommand(wxCommandEvent& event);

    CDataManage& m_store;
    wxTimer m_timer;
    int m_nTickMs = kTickMs;
    int m_nProgressPos = 0;
};
