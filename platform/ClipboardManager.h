// Whether the desktop keeps clipboard text after the program that put it
// there has ended.
#pragma once

namespace platform {

// True when something will take over the clipboard's text at the program's
// end: on X a clipboard manager owning the CLIPBOARD_MANAGER selection.
// (Windows keeps the text itself and needs no such check.)
bool ClipboardManagerRuns();

}  // namespace platform
