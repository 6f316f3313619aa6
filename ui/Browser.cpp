#include "ui/Browser.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace ui {

void OpenInBrowser(const std::string& url) {
    // wx would report a failure in a dialog of its own.
    wxLogNull quiet;
    wxLaunchDefaultBrowser(wxString::FromUTF8(url));
}

}  // namespace ui
