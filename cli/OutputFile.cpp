#include "cli/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/FileAccess.h"

namespace findcli {

namespace fs = std::filesystem;

namespace {

// Links followed at most, as the system itself gives up on a loop.
constexpr int kMaxLinks = 40;

std::string ErrnoText(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

}  // namespace

fs::path FinalPath(const fs::path& path) {
    fs::path p = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(p, error))) {
            break;
        }
        const fs::path target = fs::read_symlink(p, error);
        if (error) {
            break;
        }
        p = target.is_absolute() ? target : FolderOf(p) / target;
    }
    return p;
}

bool CanWriteFile(const std::string& path, std::string& reason) {
    const fs::path file = FinalPath(path);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (fs::is_directory(status)) {
        reason = "it is a folder";
        return false;
    }
    if (fs::exists(status)) {
        errno = 0;
        std::ofstream probe(file, std::ios::app);
        if (!probe) {
            reason = ErrnoText(errno);
            return false;
        }
        return true;
    }
    return platform::CanCreateIn(FolderOf(file).string(), reason);
}

bool CanReplaceFile(const std::string& path, std::string& reason) {
    const fs::path file = FinalPath(path);
    std::error_code error;
    if (fs::is_directory(file, error)) {
        reason = "it is a folder";
        return false;
    }
    return platform::CanCreateIn(FolderOf(file).string(), reason);
}

bool ReplaceFile(const fs::path& path, const std::function<void(std::ostream&)>& write,
                 std::string& reason) {
    const fs::path file = FinalPath(path);
    // Hidden, and without the file's own ending, so that a reader that takes
    // every "*.prom" of the folder never takes it; the same name each time, so
    // that one left by a crash is written over by the next run.
    // Appended in place: GCC 12 at -O3 warns falsely (-Wrestrict) on
    // `"." + std::string` inside the standard library.
    std::string name = ".";
    name += file.filename().string();
    name += ".tmp";
    const fs::path temporary = FolderOf(file) / name;
    std::error_code ignored;
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            reason = ErrnoText(errno);
            fs::remove(temporary, ignored);
            return false;
        }
        write(out);
        errno = 0;
        out.close();
        if (!out) {
            reason = ErrnoText(errno);
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        reason = error.message();
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace findcli
