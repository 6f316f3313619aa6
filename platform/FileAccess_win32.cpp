/*
 * Writes a file that did not exist before and reports failures as text in `reason`. Create makes
 * the file and keeps its handle, Write may then be called repeatedly, and Finish flushes and
 * closes it; the destructor closes a handle that Finish never took. In m_handle, -1 means there is
 * nothing to close.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/FileAccess.h"

namespace platform {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string ErrorText(DWORD error) {
    return std::system_category().message(static_cast<int>(error));
}

}  // namespace

bool CanCreateIn(const std::string& folder, std::string& reason) {
    std::error_code error;
    if (std::filesystem::is_directory(folder.empty() ? "." : folder, error)) {
        return true;
    }
    reason = error ? error.message() : "not a folder";
    return false;
}

CNewFile::~CNewFile() {
    if (m_handle != -1) {
        ::CloseHandle(Handle(m_handle));
    }
}

CNewFile::Made CNewFile::Create(const std::filesystem::path& path, std::string& reason) {
    // CREATE_NEW fails on any name that is there, a link's too.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read before ErrorText runs, since looking up the message may change the thread's last
        // error.
        const DWORD error = ::GetLastError();
        reason = ErrorText(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Made::kNameTaken
                                                                           : Made::kFailed;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
    return Made::kMade;
}

bool CNewFile::Write(const char* data, std::size_t size, std::string& reason) {
    while (size > 0) {
        // WriteFile counts in 32-bit DWORDs, so larger data goes out in pieces of at most 1 GiB:
        // 2.5 GiB takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(Handle(m_handle), data, chunk, &written, nullptr) || written == 0) {
            reason = ErrorText(::GetLastError());
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool CNewFile::Finish(std::string& reason) {
    const HANDLE file = Handle(m_handle);
    // Cleared first so that the destructor cannot close the same handle again, whichever step
    // below fails.
    m_handle = -1;
    const bool flushed = ::FlushFileBuffers(file) != 0;
    // Kept now because CloseHandle may overwrite it.
    const DWORD flushError = ::GetLastError();
    const bool closed = ::CloseHandle(file) != 0;
    if (flushed && closed) {
        return true;
    }
    reason = ErrorText(flushed ? ::GetLastError() : flushError);
    return false;
}

bool SyncFolder(const std::string&, std::string&) {
    return true;
}

}  // namespace platform
