// One running copy per user: a name that one process at a time can hold.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class InstanceLock {
public:
    enum class State {
        kHeld,           // this process holds the name
        kHeldElsewhere,  // another process of the user holds it
        kUnavailable,    // no lock could be made; nothing stops a second copy
    };

    // Tries to take the name at once, without waiting. The system lets go of
    // it when the process ends, however it ends, so a copy that was killed
    // never keeps the next one from starting.
    explicit InstanceLock(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State GetState() const { return m_state; }

private:
    State m_state = State::kUnavailable;
    std::intptr_t m_handle = -1;  // what the system gave for the lock, while held
};

}  // namespace platform
