#include <windows.h>

#include <sddl.h>

#include <string>

#include "platform/InUseSign.h"

namespace platform {

namespace {

// The system and administrators may do anything with it; everyone else may
// only wait on it, which is what a copy of another user needs to hold it too.
constexpr wchar_t kSecurity[] = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100000;;;WD)";

}  // namespace

void PutUpInUseSign(const char* name) {
    const std::string full = std::string("Global\\") + name;
    const std::wstring wide(full.begin(), full.end());  // the names are ASCII
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSecurity, SDDL_REVISION_1, &security,
                                                              nullptr)) {
        return;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    // Held, never closed: it goes with the process. Made, or opened when
    // another copy made it first.
    CreateMutexExW(&attributes, wide.c_str(), 0, SYNCHRONIZE);
    LocalFree(security);
}

}  // namespace platform
