#include "app/MainFrm.h"

#include <memory>

#include <wx/display.h>
#include <wx/icon.h>
#include <wx/menu.h>

#include "app/ProgramIcon.h"
#include "res/Resources.h"
#include "res/WxIds.h"
#include "ui/TARVOlisterView.h"
#include "ui/Translate.h"

namespace {

// The size a new main window gets before the view fits it to the form: a
// generous share of the screen, so that fitting only ever shrinks it.
wxSize InitialFrameSize() {
    const wxRect area = wxDisplay(static_cast<unsigned>(0)).GetClientArea();
    return wxSize(area.width * 3 / 4, area.height * 3 / 4);
}

wxMenuBar* CreateMainMenu() {
    auto* file = new wxMenu;
    file->Append(wxids::FromResource(res::ID_FILE_FIND), _("F&ind"),
                 ui::TrCommandHelp(res::ID_FILE_FIND));
    file->Append(wxids::FromResource(res::ID_FILE_SAVE_LIST), _("Save List &As..."),
                 ui::TrCommandHelp(res::ID_FILE_SAVE_LIST));
    file->Append(wxids::FromResource(res::ID_APP_EXIT), _("E&xit"));

    auto* help = new wxMenu;
    help->Append(wxids::FromResource(res::ID_APP_ABOUT), _("&About TARVO lister..."));

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(help, _("&Help"));
    return bar;
}

}  // namespace

CMainFrame::CMainFrame(CDataManage& store)
    // The caption is the application title alone, never a document name.
    : wxFrame(nullptr, wxID_ANY, res::DocTemplateField(0), wxDefaultPosition, InitialFrameSize(),
              wxDEFAULT_FRAME_STYLE) {
    SetIcons(ProgramIcons());
    SetMenuBar(CreateMainMenu());
    m_pView = new CTARVOlisterView(this, store);

    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, wxids::FromResource(res::ID_APP_EXIT));
    Bind(wxEVT_DROP_FILES, &CMainFrame::OnDropFiles, this);
    // An empty list has nothing to save.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) { event.Enable(m_pView->m_listDevices->GetRowCount() > 0); },
        wxids::FromResource(res::ID_FILE_SAVE_LIST));
}

void CMainFrame::InitialUpdateFrame() {
    m_document.OnNewDocument();
    m_pView->OnInitialUpdate();
}

bool CMainFrame::TryBefore(wxEvent& event) {
    if (event.GetEventType() == wxEVT_MENU && &event != m_pMenuCommandNow) {
        // A menu item chosen through the accessibility bus's action is
        // handled inside that bus's call; a modal dialog or box opened there
        // (About, a message, a file dialog) would leave assistive technology
        // unanswered for as long as it is shown. So every command of the menu,
        // whether chosen by mouse, keys or that action, runs from the main
        // loop once the choice has been handled, and every box it opens with it.
        std::shared_ptr<wxEvent> later(event.Clone());
        CallAfter([this, later] {
            m_pMenuCommandNow = later.get();
            ProcessWindowEvent(*later);
            m_pMenuCommandNow = nullptr;
        });
        return true;
    }
    if (event.GetEventType() == wxEVT_MENU && m_pView != nullptr &&
        m_pView->ProcessWindowEventLocally(event)) {
        return true;
    }
    return wxFrame::TryBefore(event);
}

void CMainFrame::OnExit(wxCommandEvent& /*event*/) {
    Close();
}

void CMainFrame::OnDropFiles(wxDropFilesEvent& event) {
    // A dropped file opens as the document, which reads nothing; the window
    // and its list stay as they are.
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) {
        m_document.OnOpenDocument(event.GetFiles()[i].utf8_string());
    }
}
