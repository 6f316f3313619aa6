#include <filesystem>
#include <system_error>

#include "platform/FileAccess.h"

namespace platform {

bool CanCreateIn(const std::string& folder, std::string& reason) {
    std::error_code error;
    if (std::filesystem::is_directory(folder.empty() ? "." : folder, error)) {
        return true;
    }
    reason = error ? error.message() : "not a folder";
    return false;
}

}  // namespace platform
