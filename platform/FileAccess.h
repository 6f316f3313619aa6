// Whether a file may be made, asked before any work that would be lost when
// it cannot, and without making anything.
#pragma once

#include <string>

namespace platform {

// True when this process may make a new file in the existing folder
// `folder`; otherwise false with the system's reason. On Windows, where
// rights are lists that only the write itself tries, any existing folder
// passes.
bool CanCreateIn(const std::string& folder, std::string& reason);

}  // namespace platform
