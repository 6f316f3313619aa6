#include "cli/OutputFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <streambuf>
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

// Names tried before giving up: each is random, so only names planted on
// purpose are taken, and a folder full of them must not hold the writer up.
constexpr int kNameAttempts = 16;

// Kept a path throughout, so that a name in any script reaches Windows whole;
// appended in place, as GCC 12 at -O3 warns falsely (-Wrestrict) on
// `"." + std::string` inside the standard library.
fs::path RandomTemporaryName(const fs::path& fileName) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string letters = ".";
    for (int i = 0; i < 12; ++i) {
        letters += kLetters[random() % (sizeof kLetters - 1)];
    }
    fs::path name = ".";
    name += fileName;
    name += letters;
    return name;
}

// An ostream's bytes into a new file, a buffer at a time, so that a long
// file is never held whole.
class CFileBuffer : public std::streambuf {
public:
    explicit CFileBuffer(platform::CNewFile& file) : m_file(file) {
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    }
    bool Ok() const { return m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }

protected:
    int_type overflow(int_type ch) override {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
        if (!m_reason.empty()) {
            return -1;
        }
        std::string reason;
        if (size > 0 && !m_file.Write(m_buffer.data(), size, reason)) {
            m_reason = reason.empty() ? "the text could not be written" : reason;
            return -1;
        }
        return 0;
    }

private:
    platform::CNewFile& m_file;
    std::array<char, 64 * 1024> m_buffer{};
    std::string m_reason;
};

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
                 std::string& reason, const TemporaryNames& names) {
    const fs::path file = FinalPath(path);
    const fs::path folder = FolderOf(file);
    platform::CNewFile temporary;
    fs::path temporaryPath;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kNameAttempts) {
            reason = "no free name for a temporary file in " + folder.string() + ": " + reason;
            return false;
        }
        temporaryPath = folder / (names ? fs::path(names(file.filename().string(), attempt))
                                        : RandomTemporaryName(file.filename()));
        const platform::CNewFile::Made made = temporary.Create(temporaryPath, reason);
        if (made == platform::CNewFile::Made::kMade) {
            break;
        }
        if (made == platform::CNewFile::Made::kFailed) {
            return false;
        }
    }
    std::error_code ignored;
    const auto fail = [&](std::string why) {
        reason = std::move(why);
        fs::remove(temporaryPath, ignored);
        return false;
    };
    CFileBuffer buffer(temporary);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    if (!out || !buffer.Ok()) {
        return fail(buffer.Reason().empty() ? "the text could not be written" : buffer.Reason());
    }
    if (!temporary.Finish(reason)) {
        return fail(reason);
    }
    std::error_code error;
    fs::rename(temporaryPath, file, error);
    if (error) {
        return fail(error.message());
    }
    // The rename is on the disk only once the folder is.
    return platform::SyncFolder(folder.string(), reason);
}

}  // namespace findcli
