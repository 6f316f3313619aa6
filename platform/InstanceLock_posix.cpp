#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// The user's runtime folder is private to the user and emptied when the user
// logs out, so the lock file leaves nothing behind in the home folder. Without
// one, a file named after the user in the shared temporary folder serves.
std::string LockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime != nullptr && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
        return std::string(runtime) + "/" + name + ".lock";
    }
    return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

}  // namespace

InstanceLock::InstanceLock(const std::string& name) {
    // Never through a link, and never into a child: a browser started later
    // would otherwise keep the lock after this process has ended.
    const int fd = open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    // A file of another user in a shared folder must not decide for this one.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        m_state = errno == EWOULDBLOCK ? State::kHeldElsewhere : State::kUnavailable;
        close(fd);
        return;
    }
    m_state = State::kHeld;
    m_handle = fd;
}

InstanceLock::~InstanceLock() {
    if (m_handle >= 0) {
        // Closing lets go of the lock; the empty file stays for the next copy.
        close(static_cast<int>(m_handle));
    }
}

}  // namespace platform
