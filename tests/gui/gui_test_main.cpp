// Runs the GUI tests inside a real wx application object, on a real X display.
// Asserts become test failures and log messages go to stderr, so that nothing
// opens a dialog nobody answers.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>

#include "app/TARVOlisterApp.h"

namespace {

void AssertToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assert in " << func << ": " << cond << " " << msg;
}

// The program's own application class, minus its start-up: no lock and no
// main window. Each test makes the windows it looks at.
class CGuiTestApp : public CTARVOlisterApp {
public:
    bool OnInit() override { return true; }
    int OnRun() override {
        wxEventLoopGuarantor loop;
        return RUN_ALL_TESTS();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxSetAssertHandler(&AssertToFailure);
    wxLog::SetActiveTarget(new wxLogStderr);
    // Handed to wx ready-made: wx's app macros would also define a wxGetApp()
    // that nothing here calls, which clang warns about (-Wunused-function).
    wxApp::SetInstance(new CGuiTestApp);
    return wxEntry(argc, argv);
}
