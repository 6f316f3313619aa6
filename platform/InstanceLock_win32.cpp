#include "platform/InstanceLock.h"

#include <windows.h>

namespace platform {

// A named mutex: the system removes it when the last handle closes, which the
// end of the process does, however it ends.
InstanceLock::InstanceLock(const std::string& name) {
    if (HANDLE existing = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str())) {
        CloseHandle(existing);
        m_state = State::kHeldElsewhere;
        return;
    }
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        // Held by a process of another user, whose mutex this one may not open.
        m_state =
            GetLastError() == ERROR_ACCESS_DENIED ? State::kHeldElsewhere : State::kUnavailable;
        return;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Made by another copy between the two calls.
        CloseHandle(mutex);
        m_state = State::kHeldElsewhere;
        return;
    }
    m_state = State::kHeld;
    m_handle = reinterpret_cast<std::intptr_t>(mutex);
}

InstanceLock::~InstanceLock() {
    if (m_state == State::kHeld) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    }
}

}  // namespace platform
