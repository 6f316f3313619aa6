// The system's web browser, as the rows' left click and Enter reach it.
#pragma once

#include <string>

namespace ui {

// Opens `url` in the user's default browser, the URL handed over as one
// argument and never through a shell. Whether the browser starts is not
// shown: a failure shows nothing.
void OpenInBrowser(const std::string& url);

}  // namespace ui
