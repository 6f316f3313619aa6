#include <wx/app.h>
#include <wx/log.h>

#include "app/StartOptions.h"
#include "app/TARVOlisterApp.h"
#include "platform/DesktopId.h"

wxIMPLEMENT_APP_NO_MAIN(CTARVOlisterApp);

namespace {

// Until the toolkit has started (a missing display, say), wx's messages go to
// standard error, each line led by the program's name as a command's are.
class CStartLogFormatter : public wxLogFormatter {
public:
    wxString Format(wxLogLevel /*level*/, const wxString& msg,
                    const wxLogRecordInfo& /*info*/) const override {
        return wxString(kProgramName) + ": " + msg;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = ReadStartOptions(argc, argv)) {
        return *status;
    }
    platform::SetDesktopId(TARVO_APP_ID);
    auto* startLog = new wxLogStderr;
    delete startLog->SetFormatter(new CStartLogFormatter);
    wxLog::SetActiveTarget(startLog);
    const int rc = wxEntry(argc, argv);
    // Ending at start-up on purpose (another copy runs) is not a failure.
    return CTARVOlisterApp::StartUpDeclined() ? 0 : rc;
}
