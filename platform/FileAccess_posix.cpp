/*
 * Checks folders, writes new files and syncs both through POSIX calls, handing back the system's
 * error text on failure. A new file goes through Create, Write as often as needed, then Finish;
 * its descriptor lives in m_handle, where -1 means none is open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileAccess.h"

namespace platform {

namespace {

int Fd(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

bool CanCreateIn(const std::string& folder, std::string& reason) {
    // A new name needs the right to write the folder and to go through it.
    if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0) {
        return true;
    }
    reason = std::strerror(errno);
    return false;
}

CNewFile::~CNewFile() {
    // After Finish the handle is -1, so the descriptor is not closed a second time.
    if (m_handle >= 0) {
        ::close(Fd(m_handle));
    }
}

CNewFile::Made CNewFile::Create(const std::filesystem::path& path, std::string& reason) {
    // O_EXCL makes the test for the name and the making of the file one step.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = std::strerror(errno);
        return errno == EEXIST ? Made::kNameTaken : Made::kFailed;
    }
    // Stored before fchmod, so that the destructor closes the file if that fails.
    m_handle = fd;
    // The umask took bits away at the open; the file is ours, so fchmod gives them back.
    if (::fchmod(fd, 0644) != 0) {
        reason = std::strerror(errno);
        return Made::kFailed;
    }
    return Made::kMade;
}

bool CNewFile::Write(const char* data, std::size_t size, std::string& reason) {
    // One write may take only part: if 4 of 10 bytes go, the next round starts at data + 4 with 6
    // left.
    while (size > 0) {
        const ssize_t n = ::write(Fd(m_handle), data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CNewFile::Finish(std::string& reason) {
    const int fd = Fd(m_handle);
    // Given up first, so the destructor leaves the descriptor alone whatever happens below.
    m_handle = -1;
    const bool synced = ::fsync(fd) == 0;
    // Kept because close may overwrite errno; when both fail, the sync's error is the one
    // reported.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (synced && closed) {
        return true;
    }
    reason = std::strerror(synced ? errno : syncError);
    return false;
}

bool SyncFolder(const std::string& folder, std::string& reason) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced) {
        reason = std::strerror(errno);
    }
    ::close(fd);
    return synced;
}

}  // namespace platform
