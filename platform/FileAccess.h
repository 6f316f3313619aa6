// Whether a file may be made, asked before any work that would be lost when
// it cannot, and without making anything; and a file made new for a reader
// that must never see it half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// True when this process may make a new file in the existing folder
// `folder`; otherwise false with the system's reason. On Windows, where
// rights are lists that only the write itself tries, any existing folder
// passes.
bool CanCreateIn(const std::string& folder, std::string& reason);

// A file this process made itself at a name nothing held: never a file that
// was there, never one reached through a link planted at the name. Readable
// by everyone and written only by its owner (0644), whatever the umask, as
// the readers of a metrics file run as users of their own.
class CNewFile {
public:
    enum class Made { kMade, kNameTaken, kFailed };

    CNewFile() = default;
    ~CNewFile();
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // kNameTaken when anything, a link among them, is at `path` already.
    Made Create(const std::filesystem::path& path, std::string& reason);
    // False with the reason when the bytes could not all be written.
    bool Write(const char* data, std::size_t size, std::string& reason);
    // Puts the bytes on the disk and closes the file; false with the reason.
    bool Finish(std::string& reason);

private:
    std::intptr_t m_handle = -1;
};

// Puts a folder's names on the disk, so that a rename into it outlives a
// power cut. Windows does this with the rename itself.
bool SyncFolder(const std::string& folder, std::string& reason);

}  // namespace platform
