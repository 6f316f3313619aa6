#include <wx/app.h>

#include "app/TARVOlisterApp.h"

wxIMPLEMENT_APP_NO_MAIN(CTARVOlisterApp);

int main(int argc, char** argv) {
    const int rc = wxEntry(argc, argv);
    // Ending at start-up on purpose (another copy runs) is not a failure.
    return CTARVOlisterApp::StartUpDeclined() ? 0 : rc;
}
