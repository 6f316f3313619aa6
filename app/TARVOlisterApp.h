// The application object: start-up, the single-instance rule and the one
// device record store of the process.
#pragma once

#include <memory>
#include <string>

#include <wx/app.h>

#include "discovery/DataManage.h"

class CMainFrame;
namespace platform {
class InstanceLock;
}

class CTARVOlisterApp : public wxApp {
public:
    // Only one copy of the program runs under this name.
    static constexpr const char* kInstanceName = "TARVOlister";

    CTARVOlisterApp();
    ~CTARVOlisterApp() override;

    bool OnInit() override;
    int OnExit() override;

    CDataManage& GetStore() { return m_store; }

    // The frame with its document and view, laid out and fitted to the form,
    // not yet shown.
    CMainFrame* CreateMainFrame();

    // Starts the socket layer through `initSockets`; when that fails, says so
    // and returns false.
    static bool StartSockets(bool (*initSockets)());

    // What the record store calls when it cannot grow, before the process ends.
    static void OnMemoryError();

    // A message box of the application: its title as the caption.
    static void ShowAppMessage(const wxString& text, long style);

    // True once start-up has ended the program on purpose, as when another copy
    // runs; the process then ends with status 0.
    static bool StartUpDeclined() { return s_bStartUpDeclined; }

private:
    bool AcquireSingleInstance();
    void OnAppAbout(wxCommandEvent& event);

    std::unique_ptr<platform::InstanceLock> m_pInstanceLock;
    CDataManage m_store;

    static inline bool s_bStartUpDeclined = false;
};
