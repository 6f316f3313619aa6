// Test helper: stands in for the NSIS uninstaller that Uninstall.exe carries
// and runs, so that uninstall_test can see where and how it was run. Built
// twice: as the one Uninstall.exe carries ("carried"), and, with
// TARVO_STUB_PLANTED, as a file of the uninstaller's name planted beside
// Uninstall.exe ("planted").
//
// From the environment:
//   TARVO_STUB_REPORT  a file to which it appends, UTF-16, one a line:
//                      "role=" its role, "path=" its own file, "args=" its
//                      command line, "temp=" its TEMP, "tmp=" its TMP,
//                      "logdir=" its TARVO_LOG_DIR
//   TARVO_STUB_STATUS  its exit status (0 when unset)
//   TARVO_STUB_FINISH  when set, it removes what the real one does besides
//                      Uninstall.exe in the folder given as "_?=FOLDER": an
//                      uninstall-core.exe that an earlier version left there
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

#ifdef TARVO_STUB_PLANTED
constexpr wchar_t kRole[] = L"planted";
#else
constexpr wchar_t kRole[] = L"carried";
#endif

std::wstring Env(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring path = self;
    const std::wstring commandLine = GetCommandLineW();
    const std::wstring report = Env(L"TARVO_STUB_REPORT");
    if (!report.empty()) {
        const std::wstring lines = std::wstring(L"role=") + kRole + L"\npath=" + path + L"\nargs=" +
                                   commandLine + L"\ntemp=" + Env(L"TEMP") + L"\ntmp=" +
                                   Env(L"TMP") + L"\nlogdir=" + Env(L"TARVO_LOG_DIR") + L"\n";
        HANDLE out = CreateFileW(report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(out, lines.data(), static_cast<DWORD>(lines.size() * sizeof(wchar_t)), &written,
                  nullptr);
        CloseHandle(out);
    }
    const std::wstring::size_type at = commandLine.rfind(L" _?=");
    if (!Env(L"TARVO_STUB_FINISH").empty() && at != std::wstring::npos) {
        DeleteFileW((commandLine.substr(at + 4) + L"\\uninstall-core.exe").c_str());
    }
    return std::wcstol(Env(L"TARVO_STUB_STATUS").c_str(), nullptr, 10);
}
