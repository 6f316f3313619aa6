#include "platform/ClipboardManager.h"

namespace platform {

// Windows keeps what is on the clipboard once the program has flushed it.
bool ClipboardManagerRuns() {
    return true;
}

}  // namespace platform
