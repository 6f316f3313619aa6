// The last words of a program that is about to end on an error, from any
// thread.
#pragma once

#include <string>

namespace platform {

// Tells the user `text` and returns once it has been seen. On Windows a
// message box captioned `caption`, with the exclamation icon, which any
// thread may show: a windowed program there has no standard error. Elsewhere
// `text` and a line break go to standard error.
void ShowFatalMessage(const std::string& caption, const std::string& text);

}  // namespace platform
