#include <dlfcn.h>

#include "platform/DesktopId.h"

namespace platform {

void SetDesktopId(const char* id) {
    // GTK names the program after argv[0] unless GLib's program name is set
    // first. GLib comes loaded with the toolkit; its function is looked up
    // rather than linked, so that building needs no GLib headers.
    using SetProgramName = void (*)(const char*);
    if (auto* set = reinterpret_cast<SetProgramName>(dlsym(RTLD_DEFAULT, "g_set_prgname"))) {
        set(id);
    }
}

}  // namespace platform
