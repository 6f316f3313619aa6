// Uninstall.exe: the uninstall command that Windows lists for the program.
//
// The NSIS uninstaller beside it (uninstall-core.exe) cannot remove its own
// file while it runs, so it hands its work to a copy of itself in the
// temporary folder and ends at once with status 0, before any of its checks
// has run: Apps & features, a deployment tool or a script could never tell
// whether the program was removed. This file runs that copy itself, waits for
// it and ends with its status: 0 removed, 1 cancelled by the user, 2 not
// removed (the program is running, or an error). Once the copy has removed
// everything else, a copy of this file in the temporary folder removes this
// file and the emptied folder as soon as this process has ended.
//
// Usage: Uninstall.exe [/S]                       (/S: silently)
//        Uninstall.exe --remove-after HANDLE FILE (that second copy)
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>

namespace {

// Written by the installer beside this file (installer.nsi).
constexpr wchar_t kCoreName[] = L"uninstall-core.exe";
constexpr wchar_t kTitle[] = L"TARVO lister";
constexpr int kNotRemoved = 2;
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

// A name of this process's own in the temporary folder.
std::wstring TempPath(const wchar_t* stem) {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH) {
        return {};
    }
    return std::wstring(dir) + stem + std::to_wstring(GetCurrentProcessId()) + L".exe";
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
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

int RemoveAfter(const wchar_t* handleText, const wchar_t* file) {
    const auto parent = reinterpret_cast<HANDLE>(
        static_cast<std::uintptr_t>(std::wcstoull(handleText, nullptr, 10)));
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
    // This copy goes with the next start of Windows, as NSIS's own does.
    MoveFileExW(ModulePath().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return 0;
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
    const std::wstring core = folder + L"\\" + kCoreName;
    const std::wstring copy = TempPath(L"TARVOlister-uninstall-");
    if (copy.empty() || !CopyFileW(core.c_str(), copy.c_str(), FALSE)) {
        return Refuse(silent, L"Cannot start the uninstaller " + core + L".");
    }
    // NSIS takes the folder to remove from "_?=", last and unquoted.
    PROCESS_INFORMATION process{};
    if (!Start(Quoted(copy) + arguments + L" _?=" + folder, false, process)) {
        DeleteFileW(copy.c_str());
        return Refuse(silent, L"Cannot start the uninstaller " + copy + L".");
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = kNotRemoved;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    DeleteFileW(copy.c_str());

    // The uninstaller removes its own file last of all: gone, it has finished.
    if (status == 0 && GetFileAttributesW(core.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const std::wstring remover = TempPath(L"TARVOlister-remove-");
        HANDLE me = nullptr;
        if (!remover.empty() && CopyFileW(self.c_str(), remover.c_str(), FALSE) &&
            DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &me,
                            SYNCHRONIZE, TRUE, 0)) {
            const std::wstring command = Quoted(remover) + L" --remove-after " +
                                         std::to_wstring(reinterpret_cast<std::uintptr_t>(me)) +
                                         L" " + Quoted(self);
            if (Start(command, true, process)) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
        }
    }
    return static_cast<int>(status);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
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
