#include "app/TARVOlisterApp.h"

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "app/AboutDlg.h"
#include "app/Languages.h"
#include "app/MainFrm.h"
#include "platform/FatalMessage.h"
#include "platform/InUseSign.h"
#include "platform/InstanceLock.h"
#include "platform/SocketInit.h"
#include "res/Resources.h"
#include "res/WxIds.h"
#include "ui/Clipboard.h"
#include "ui/Translate.h"

CTARVOlisterApp::CTARVOlisterApp() {
    Bind(wxEVT_MENU, &CTARVOlisterApp::OnAppAbout, this, wxids::FromResource(res::ID_APP_ABOUT));
}

CTARVOlisterApp::~CTARVOlisterApp() {
    CDataManage::SetMemoryErrorHandler(nullptr);
}

bool CTARVOlisterApp::OnInit() {
    // No call to the base: it would parse the command line for options, and
    // main() has read them. The toolkit runs now: wx's own messages, which went
    // to standard error while it started, get wx's usual place again.
    delete wxLog::SetActiveTarget(nullptr);
    if (!AcquireSingleInstance()) {
        s_bStartUpDeclined = true;
        return false;
    }
    SetUpTranslations();

    SetAppName(res::LoadString(res::IDS_APP_TITLE));
    // From here on a message box can be shown.
    CDataManage::SetMemoryErrorHandler(&CTARVOlisterApp::OnMemoryError);

    if (!StartSockets(&platform::InitSockets)) {
        s_bStartUpDeclined = true;
        return false;
    }

    CMainFrame* frame = CreateMainFrame();
    // A file named on the command line opens as the document, which reads nothing.
    if (argc > 1) {
        frame->GetDocument().OnOpenDocument(argv[argc - 1].utf8_string());
    }
    SetTopWindow(frame);
    frame->Show();
    frame->Update();
    frame->DragAcceptFiles(true);
    return true;
}

int CTARVOlisterApp::OnExit() {
    CDataManage::SetMemoryErrorHandler(nullptr);
    // Gives up the name, so that a new copy can start. The window has gone, so
    // this is done before the clipboard's hand-over, which can wait the
    // toolkit's 10 s for a clipboard manager that does not answer.
    m_pInstanceLock.reset();
    // A URL copied with a right click is still there to paste after the end.
    KeepSystemClipboardAfterExit();
    return wxApp::OnExit();
}

bool CTARVOlisterApp::AcquireSingleInstance() {
    auto lock = std::make_unique<platform::InstanceLock>(kInstanceName);
    // A lock that cannot be made does not stop the program, and nothing about
    // it is shown.
    if (lock->GetState() == platform::InstanceLock::State::kHeldElsewhere) {
        return false;
    }
    m_pInstanceLock = std::move(lock);
    // The lock above is the session's own, so that each user may run a copy;
    // an installer must see every copy, whichever session it runs in.
    platform::PutUpInUseSign(kInstanceName);
    return true;
}

CMainFrame* CTARVOlisterApp::CreateMainFrame() {
    auto* frame = new CMainFrame(m_store);
    frame->InitialUpdateFrame();
    return frame;
}

bool CTARVOlisterApp::StartSockets(bool (*initSockets)()) {
    if (initSockets()) {
        return true;
    }
    ShowAppMessage(ui::TrRes(res::IDS_SOCKETS_FAILED), wxOK | wxICON_EXCLAMATION);
    return false;
}

void CTARVOlisterApp::OnMemoryError() {
    // The store may grow on the search worker, where the toolkit shows no
    // window; the system's own box (Windows) or standard error says it there.
    // The process ends right after this returns either way. The box is the
    // one every other message of the program's own has: its title, the
    // exclamation icon.
    if (wxThread::IsMain()) {
        ShowAppMessage(_("Memory error"), wxOK | wxICON_EXCLAMATION);
    } else {
        platform::ShowFatalMessage(res::LoadString(res::IDS_APP_TITLE),
                                   _("Memory error").utf8_string());
    }
}

void CTARVOlisterApp::ShowAppMessage(const wxString& text, long style) {
    wxMessageBox(text, wxString::FromUTF8(res::LoadString(res::IDS_APP_TITLE)), style);
}

void CTARVOlisterApp::OnAppAbout(wxCommandEvent& /*event*/) {
    CAboutDlg dlg(GetTopWindow());
    dlg.ShowModal();
}
