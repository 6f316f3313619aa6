// Uninstall.exe: the uninstall command that Windows lists for the program.
//
// It carries the NSIS uninstaller as a resource (UNINSTALL_CORE) and runs
// only that: a file of the uninstaller's name beside it could have been put
// there by anyone who could write to the folder once, and this program runs
// with an administrator's rights. It writes the uninstaller into a folder of
// its own (below) and runs it there with "_?=" naming the program's folder,
// waits for it and ends with its status: 0 removed, 3010 removed but for files
// that go with the next start of Windows, 1 cancelled by the user, 2 not
// removed (the program is running, or an error); any other status is passed on
// as it came. After 0 or 3010 a copy of this file removes this file and the
// emptied folder as soon as this process has ended.
//
// Both copies run with an administrator's rights, so they are made where no
// other program can put or swap a file: a new folder with a name nobody can
// guess, in Windows' own temporary folder, that only the system and
// administrators may write to. (The user's temporary folder will not do: the
// user's programs may rename anything in it, and so put a folder of their own
// in the place of ours.) That folder and the copies go when they are done;
// the second copy cannot remove its own running file, so it and the folder go
// with the next start of Windows, as NSIS's own copy does.
//
// Usage: Uninstall.exe [/S]                       (/S: silently)
//        Uninstall.exe --remove-after HANDLE FILE (that second copy: FILE is
//            the program file of the process HANDLE, which it waits for)
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The uninstaller's file in the folder of copies.
constexpr wchar_t kCoreName[] = L"uninstall-core.exe";
constexpr wchar_t kTitle[] = L"TARVO lister";
constexpr int kNotRemoved = 2;
// Removed, but some files go only with the next start of Windows: the status
// deployment tools know as "restart required".
constexpr DWORD kRemovedAtRestart = 3010;
// The folder of the copies: Windows' temporary folder, then this and a random name.
constexpr wchar_t kCopiesStem[] = L"TARVOlister-uninstall-";
// Administrators own it; only they and the system have any access, and
// nothing is inherited from the folder above.
constexpr wchar_t kCopiesSecurity[] = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// How long the second copy waits for this process to end before it tries anyway.
constexpr DWORD kParentWaitMs = 60000;

std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring FolderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring FileNameOf(const std::wstring& path) {
    return path.substr(path.find_last_of(L'\\') + 1);
}

// 128 random bits in hex; empty when the system gives none.
std::wstring RandomName() {
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring name;
    for (int i = 0; i < 4; ++i) {
        unsigned int bits = 0;
        if (rand_s(&bits) != 0) {
            return {};
        }
        for (int nibble = 0; nibble < 8; ++nibble, bits >>= 4) {
            name += kHex[bits & 0xF];
        }
    }
    return name;
}

// Makes the folder for the copies; empty when it cannot. A folder of that name
// already there is never used: another name is tried.
std::wstring MakeCopiesFolder() {
    wchar_t windows[MAX_PATH];
    const UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return {};
    }
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kCopiesSecurity, SDDL_REVISION_1,
                                                              &security, nullptr)) {
        return {};
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    std::wstring folder;
    for (int tries = 0; tries < 8 && folder.empty(); ++tries) {
        const std::wstring name = RandomName();
        if (name.empty()) {
            break;
        }
        const std::wstring path = std::wstring(windows) + L"\\Temp\\" + kCopiesStem + name;
        if (CreateDirectoryW(path.c_str(), &attributes)) {
            folder = path;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    LocalFree(security);
    return folder;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

// Writes the uninstaller this program carries to PATH, a file that must not
// exist yet; false, with nothing left behind, when it cannot.
bool WriteCarriedCore(const std::wstring& path) {
    // RT_RCDATA, as a wide name whatever UNICODE says.
    HRSRC found = FindResourceW(nullptr, L"UNINSTALL_CORE", MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
    if (data == nullptr || size == 0) {
        return false;
    }
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool whole = WriteFile(out, data, size, &written, nullptr) && written == size;
    const bool closed = CloseHandle(out) != 0;
    if (!whole || !closed) {
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

// The value of the environment variable NAME; empty when unset.
std::wstring EnvironmentValue(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

// NSIS writes its plug-ins into $PLUGINSDIR below %TEMP% and loads them from
// there: running as administrator, from a folder a user may write to, that
// would load the user's code. The uninstaller gets the locked COPIES as its
// temporary folder, and the administrator's own in TARVO_LOG_DIR for its log.
void GiveTemporaryFolder(const std::wstring& copies) {
    std::wstring logDir = EnvironmentValue(L"TEMP");
    if (logDir.empty()) {
        wchar_t temp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        logDir.assign(temp, n > 0 && n <= MAX_PATH ? n : 0);
        while (!logDir.empty() && logDir.back() == L'\\') {
            logDir.pop_back();
        }
    }
    SetEnvironmentVariableW(L"TARVO_LOG_DIR", logDir.empty() ? nullptr : logDir.c_str());
    SetEnvironmentVariableW(L"TEMP", copies.c_str());
    SetEnvironmentVariableW(L"TMP", copies.c_str());
}

int Refuse(bool silent, const std::wstring& why) {
    if (!silent) {
        MessageBoxW(nullptr, why.c_str(), kTitle, MB_OK | MB_ICONERROR);
    }
    return kNotRemoved;
}

// Starts COMMAND; inheriting handles only where the child needs one of ours.
bool Start(std::wstring command, bool inherit, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit ? TRUE : FALSE, 0,
                          nullptr, nullptr, &startup, &process) != 0;
}

// The program file of PROCESS; empty when HANDLE is no process of ours to ask.
std::wstring ImageOf(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process, 0, path.data(), &n)) {
            path.resize(n);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() > 32768) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

// Whether A and B are one file, however each path is spelt.
bool SameFile(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::wstring* paths[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        HANDLE h = CreateFileW(paths[i]->c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            return false;
        }
        const bool known = GetFileInformationByHandle(h, &info[i]) != 0;
        CloseHandle(h);
        if (!known) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// With an administrator's rights this must not become a way to delete any
// file: FILE goes only when it is the program file of the process HANDLE, an
// uninstaller of this name other than this one. Anything else ends with 2 and
// nothing deleted.
int RemoveAfter(const wchar_t* handleText, const wchar_t* file) {
    wchar_t* end = nullptr;
    const unsigned long long value = std::wcstoull(handleText, &end, 10);
    if (end == handleText || *end != L'\0') {
        return kNotRemoved;
    }
    const auto parent = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    const std::wstring self = ModulePath();
    const std::wstring parentImage = ImageOf(parent);
    if (parentImage.empty() || GetProcessId(parent) == GetCurrentProcessId() ||
        CompareStringOrdinal(FileNameOf(parentImage).c_str(), -1, FileNameOf(self).c_str(), -1,
                             TRUE) != CSTR_EQUAL ||
        !SameFile(parentImage, file)) {
        return kNotRemoved;
    }
    WaitForSingleObject(parent, kParentWaitMs);
    CloseHandle(parent);
    // A virus scanner may still hold the file for a moment.
    for (int tries = 0; tries < 50; ++tries) {
        if (DeleteFileW(file) || GetLastError() == ERROR_FILE_NOT_FOUND) {
            break;
        }
        Sleep(100);
    }
    // Only an empty folder goes: anything the user put there stays.
    RemoveDirectoryW(FolderOf(file).c_str());
    // This copy and its folder go with the next start of Windows, in that order.
    MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(FolderOf(self).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return 0;
}

// Starts a copy of this file in COPIES that removes it once this process has
// ended; false when it could not.
bool HandOverRemoval(const std::wstring& self, const std::wstring& copies) {
    const std::wstring remover = copies + L"\\" + FileNameOf(self);
    if (!CopyFileW(self.c_str(), remover.c_str(), TRUE)) {
        return false;
    }
    HANDLE me = nullptr;
    PROCESS_INFORMATION process{};
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &me,
                        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        const std::wstring command = Quoted(remover) + L" --remove-after " +
                                     std::to_wstring(reinterpret_cast<std::uintptr_t>(me)) + L" " +
                                     Quoted(self);
        if (Start(command, true, process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
            return true;
        }
        CloseHandle(me);
    }
    DeleteFileW(remover.c_str());
    return false;
}

int Uninstall(int argc, wchar_t** argv) {
    bool silent = false;
    std::wstring arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        silent = silent || argument == L"/S";
        arguments +=
            L" " + (argument.find(L' ') == std::wstring::npos ? argument : Quoted(argument));
    }
    const std::wstring self = ModulePath();
    const std::wstring folder = FolderOf(self);
    const std::wstring copies = MakeCopiesFolder();
    if (copies.empty()) {
        return Refuse(silent,
                      L"Cannot make a folder for the uninstaller in Windows' temporary "
                      L"folder.");
    }
    const std::wstring core = copies + L"\\" + kCoreName;
    if (!WriteCarriedCore(core)) {
        RemoveDirectoryW(copies.c_str());
        return Refuse(silent, L"Cannot write the uninstaller to " + core + L".");
    }
    GiveTemporaryFolder(copies);
    // NSIS takes the folder to remove from "_?=", last and unquoted.
    PROCESS_INFORMATION process{};
    if (!Start(Quoted(core) + arguments + L" _?=" + folder, false, process)) {
        DeleteFileW(core.c_str());
        RemoveDirectoryW(copies.c_str());
        return Refuse(silent, L"Cannot start the uninstaller " + core + L".");
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kNotRemoved;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    DeleteFileW(core.c_str());

    const bool removed = status == 0 || status == kRemovedAtRestart;
    if (!removed || !HandOverRemoval(self, copies)) {
        RemoveDirectoryW(copies.c_str());
    }
    return static_cast<int>(status);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Before anything can load a library: never from this program's folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return kNotRemoved;
    }
    const int status = argc == 4 && std::wstring(argv[1]) == L"--remove-after"
                           ? RemoveAfter(argv[2], argv[3])
                           : Uninstall(argc, argv);
    LocalFree(argv);
    return status;
}
