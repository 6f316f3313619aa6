#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileAccess.h"

namespace platform {

bool CanCreateIn(const std::string& folder, std::string& reason) {
    // A new name needs the right to write the folder and to go through it.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0) {
        return true;
    }
    reason = std::strerror(errno);
    return false;
}

}  // namespace platform
