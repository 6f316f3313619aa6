// The files the finder writes besides its output: checked before the search
// without making or changing anything, and written whole or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace findcli {

// The file that a write to `path` reaches once its symbolic links are
// followed, whether or not it is there yet.
std::filesystem::path FinalPath(const std::filesystem::path& path);

// Whether `path` can be written: an existing file opened for appending (which
// changes nothing), or a new file in a folder that takes one. False with the
// reason. Nothing is made, and a link is neither followed into a new file nor
// removed.
bool CanWriteFile(const std::string& path, std::string& reason);

// Whether ReplaceFile can write `path`: a folder that takes a new file, and no
// folder in the file's place.
bool CanReplaceFile(const std::string& path, std::string& reason);

// The name of the temporary file for the `attempt`th try: a dot, the
// file's name, a dot and random letters, so that one left by a crash never
// ends in ".prom" where a reader takes every such file of the folder.
using TemporaryNames = std::function<std::string(const std::string& fileName, int attempt)>;

// Writes what `write` puts out to a new temporary file beside the one `path`
// reaches, puts it on the disk and renames it over that file, so that a
// reader never sees half a file and a power cut leaves the old file or the
// new one. The temporary file is made new at a name nothing held (a link
// planted there is never followed; another name is tried), mode 0644 whatever
// the umask. On a failure the temporary file is removed again, the old file
// stays as it was, and the reason is told. Tests give `names`.
bool ReplaceFile(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                 std::string& reason, const TemporaryNames& names = {});

}  // namespace findcli
