#include "platform/ClipboardManager.h"

#include <X11/Xlib.h>

namespace platform {

// A connection of its own: the toolkit's is not ours to reach into, and this
// is asked once, as the program ends.
bool ClipboardManagerRuns() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    const bool runs = XGetSelectionOwner(display, manager) != None;
    XCloseDisplay(display);
    return runs;
}

}  // namespace platform
