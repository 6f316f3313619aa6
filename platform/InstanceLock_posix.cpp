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
// logs out, so the lock file leaves nothing behind in the home folder. It is
// trusted only as the XDG rules describe it, owned by the user and closed to
// everyone else (0700): a folder others can write to would let them take the
// name first. The folder is opened once and checked through that descriptor,
// so it cannot be swapped between the check and the use. -1 when it does not
// qualify.
int OpenRuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return -1;
    }
    const int dir = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return -1;
    }
    struct stat st {};
    if (fstat(dir, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 0777) != 0700) {
        close(dir);
        return -1;
    }
    return dir;
}

// Never through a link, and never into a child: a browser started later would
// otherwise keep the lock after this process has ended. Without a runtime
// folder that qualifies, a file named after the user in the shared temporary
// folder serves, as when none is set.
int OpenLockFile(const std::string& name) {
    constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    const int dir = OpenRuntimeDir();
    if (dir >= 0) {
        const int fd = openat(dir, (name + ".lock").c_str(), kFlags, 0600);
        close(dir);
        return fd;
    }
    return open(("/tmp/" + name + "-" + std::to_string(getuid()) + ".lock").c_str(), kFlags, 0600);
}

}  // namespace

InstanceLock::InstanceLock(const std::string& name) {
    const int fd = OpenLockFile(name);
    if (fd < 0) {
        return;
    }
    struct stat st {};
    // A file of another user in a shared folder must not decide for this one,
    // nor a second name of another file: a hard link that someone else made
    // there to a file of this user's that they can read would let them hold
    // the lock, and keep the program from starting, for as long as they like.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || st.st_nlink != 1) {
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
