// Uninstall.exe under Wine, carrying a stand-in for the NSIS uninstaller
// (uninstall_core_stub.exe), with another stand-in planted beside it under
// the uninstaller's name: that it runs only what it carries, where it puts
// the copies that run with an administrator's rights, how it ends, what it
// leaves, and that its removal step deletes nothing but the uninstaller it
// was handed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The build's Linux paths, as Wine's drive Z: shows them.
std::wstring WinePath(const char* path) {
    std::wstring out = L"Z:";
    for (const char* c = path; *c != '\0'; ++c) {
        out += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    }
    return out;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

std::wstring FolderOf(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring ModulePath() {
    wchar_t path[MAX_PATH];
    return std::wstring(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
}

// Runs COMMAND; its exit status, or -1 when it had not ended after TIMEOUT_MS.
int RunCommand(std::wstring command, bool inherit = false, DWORD timeoutMs = 30000) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit ? TRUE : FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start the command, error " << GetLastError();
        return -1;
    }
    CloseHandle(process.hThread);
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

// Waits up to 20 s for DONE to be true.
template <typename Done>
bool Eventually(Done done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        Sleep(100);
    }
    return done();
}

// Files the system removes at its next start, one a line.
std::wstring PendingRemovals() {
    DWORD size = 0;
    constexpr wchar_t kKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    constexpr wchar_t kValue[] = L"PendingFileRenameOperations";
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring value(size / sizeof(wchar_t), L'\0');
    RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_MULTI_SZ, nullptr, value.data(),
                 &size);
    for (wchar_t& c : value) {
        c = c == L'\0' ? L'\n' : c;
    }
    return value;
}

// What the stand-in saw of one run.
struct CoreRun {
    std::wstring role;               // "carried", or "planted" beside Uninstall.exe
    std::wstring path;               // its own file
    std::wstring args;               // its command line
    std::wstring temp, tmp, logDir;  // its TEMP, TMP and TARVO_LOG_DIR
};

class UninstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        m_root =
            std::wstring(temp) + L"tarvo-uninstall-test-" + std::to_wstring(GetCurrentProcessId());
        m_install = m_root + L"\\TARVO lister";
        m_uninstall = m_install + L"\\Uninstall.exe";
        m_core = m_install + L"\\uninstall-core.exe";
        m_report = m_root + L"\\report.txt";
        ASSERT_TRUE(CreateDirectoryW(m_root.c_str(), nullptr));
        Install();
        SetEnvironmentVariableW(L"TARVO_STUB_REPORT", m_report.c_str());
    }

    // The program's folder: Uninstall.exe, and beside it a file of the
    // uninstaller's name that anyone who could write there may have put.
    void Install() {
        ASSERT_TRUE(CreateDirectoryW(m_install.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(WinePath(TARVO_UNINSTALL_EXE).c_str(), m_uninstall.c_str(), TRUE));
        ASSERT_TRUE(CopyFileW(WinePath(TARVO_PLANTED_STUB_EXE).c_str(), m_core.c_str(), TRUE));
    }

    void TearDown() override {
        for (const std::wstring& file : {m_uninstall, m_core, m_report}) {
            DeleteFileW(file.c_str());
        }
        RemoveDirectoryW(m_install.c_str());
        RemoveDirectoryW(m_root.c_str());
    }

    // Every run of the stand-in so far, in order.
    std::vector<CoreRun> CoreRuns() const {
        std::vector<CoreRun> runs;
        HANDLE in = CreateFileW(m_report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE) {
            return runs;
        }
        std::wstring text(GetFileSize(in, nullptr) / sizeof(wchar_t), L'\0');
        DWORD got = 0;
        ReadFile(in, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &got, nullptr);
        CloseHandle(in);
        std::size_t at = 0;
        for (std::size_t end; (end = text.find(L'\n', at)) != std::wstring::npos; at = end + 1) {
            const std::wstring line = text.substr(at, end - at);
            const std::wstring value = line.substr(line.find(L'=') + 1);
            if (line.starts_with(L"role=")) {
                runs.push_back({value, {}, {}, {}, {}, {}});
            } else if (!runs.empty() && line.starts_with(L"path=")) {
                runs.back().path = value;
            } else if (!runs.empty() && line.starts_with(L"args=")) {
                runs.back().args = value;
            } else if (!runs.empty() && line.starts_with(L"temp=")) {
                runs.back().temp = value;
            } else if (!runs.empty() && line.starts_with(L"tmp=")) {
                runs.back().tmp = value;
            } else if (!runs.empty() && line.starts_with(L"logdir=")) {
                runs.back().logDir = value;
            }
        }
        return runs;
    }

    std::wstring m_root, m_install, m_uninstall, m_core, m_report;
};

// Windows' temporary folder, in lower case.
std::wstring SystemTemp() {
    wchar_t windows[MAX_PATH];
    std::wstring temp(windows, GetSystemWindowsDirectoryW(windows, MAX_PATH));
    temp += L"\\Temp";
    CharLowerBuffW(temp.data(), static_cast<DWORD>(temp.size()));
    return temp;
}

TEST_F(UninstallTest, RunsOnlyTheUninstallerItCarriesFromANewFolderAndEndsWithItsStatus) {
    // Not removed: cancelled, refused, and a status it does not know.
    const int statuses[] = {1, 2, 1603};
    for (const int status : statuses) {
        SCOPED_TRACE(status);
        SetEnvironmentVariableW(L"TARVO_STUB_STATUS", std::to_wstring(status).c_str());
        EXPECT_EQ(RunCommand(Quoted(m_uninstall) + L" /S"), status);
    }
    const std::vector<CoreRun> runs = CoreRuns();
    ASSERT_EQ(runs.size(), std::size(statuses));
    wchar_t ownTemp[MAX_PATH];
    const DWORD ownTempSize = GetEnvironmentVariableW(L"TEMP", ownTemp, MAX_PATH);
    ASSERT_TRUE(ownTempSize > 0 && ownTempSize < MAX_PATH);
    // Each run makes a folder in Windows' own temporary folder, of a name
    // nobody could have guessed or taken first. (Wine keeps no file security,
    // so who may write there is not seen here.)
    const std::wstring temp = SystemTemp() + L"\\";
    const std::wregex name(L"TARVOlister-uninstall-[0-9a-f]{32}");
    std::set<std::wstring> folders;
    for (const CoreRun& run : runs) {
        SCOPED_TRACE(testing::PrintToString(run.path));
        EXPECT_EQ(run.role, L"carried") << "it ran the file beside it";
        const std::wstring folder = FolderOf(run.path);
        std::wstring lower = folder;
        CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
        ASSERT_TRUE(lower.starts_with(temp));
        EXPECT_TRUE(std::regex_match(folder.substr(temp.size()), name));
        EXPECT_EQ(run.path, folder + L"\\uninstall-core.exe");
        EXPECT_TRUE(run.args.ends_with(L" /S _?=" + m_install)) << run.args;
        // Where NSIS unpacks and loads its plug-ins: the locked folder, never
        // a temporary folder others may write to; the log goes to the
        // caller's.
        for (const std::wstring* given : {&run.temp, &run.tmp}) {
            EXPECT_EQ(CompareStringOrdinal(given->c_str(), -1, folder.c_str(), -1, TRUE),
                      CSTR_EQUAL)
                << testing::PrintToString(*given);
        }
        EXPECT_EQ(run.logDir, std::wstring(ownTemp, ownTempSize));
        EXPECT_FALSE(Exists(folder)) << "the copies' folder is still there";
        folders.insert(folder);
    }
    EXPECT_EQ(folders.size(), runs.size());
    // Nothing was removed, so nothing else is done.
    EXPECT_TRUE(Exists(m_uninstall));
    EXPECT_TRUE(Exists(m_core));
}

TEST_F(UninstallTest, AfterARemovalItsOwnFileAndFolderGoOnceItHasEnded) {
    // Removed; and removed but for files that go with the next start of Windows.
    for (const int status : {0, 3010}) {
        SCOPED_TRACE(status);
        if (!Exists(m_install)) {
            Install();
        }
        SetEnvironmentVariableW(L"TARVO_STUB_STATUS", std::to_wstring(status).c_str());
        SetEnvironmentVariableW(L"TARVO_STUB_FINISH", L"1");
        const int ended = RunCommand(Quoted(m_uninstall) + L" /S");
        SetEnvironmentVariableW(L"TARVO_STUB_FINISH", nullptr);
        ASSERT_EQ(ended, status);
        EXPECT_TRUE(Eventually([&] { return !Exists(m_install); }))
            << "the program's folder is still there";
        // The copy that removed them cannot remove its own running file: it
        // and the folder of copies go with the next start of Windows.
        const std::vector<CoreRun> runs = CoreRuns();
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back().role, L"carried");
        const std::wstring folder = FolderOf(runs.back().path);
        const std::wstring remover = L"\\??\\" + folder + L"\\Uninstall.exe\n";
        EXPECT_TRUE(Eventually([&] {
            const std::wstring pending = PendingRemovals();
            return pending.find(remover) != std::wstring::npos &&
                   pending.find(L"\\??\\" + folder + L"\n") != std::wstring::npos;
        })) << "pending removals:\n"
            << testing::PrintToString(PendingRemovals());
        EXPECT_FALSE(Exists(runs.back().path)) << "the uninstaller's copy is still there";
        // Wine is never started again as Windows is: the test removes them itself.
        Eventually([&] { return DeleteFileW((folder + L"\\Uninstall.exe").c_str()) != 0; });
        RemoveDirectoryW(folder.c_str());
    }
    EXPECT_EQ(CoreRuns().size(), 2U);
}

// An inheritable handle to PROCESS as the uninstaller hands itself to its
// copy, as the number the copy is given.
std::wstring HandedOver(HANDLE process) {
    HANDLE handed = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &handed,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        ADD_FAILURE() << "cannot duplicate the handle, error " << GetLastError();
    }
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(handed));
}

TEST_F(UninstallTest, RemovesNothingButTheProgramFileOfTheUninstallerItWasHanded) {
    const std::wstring victim = m_root + L"\\victim.txt";
    HANDLE file = CreateFileW(victim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // Another file of the uninstaller's name, in a folder of its own.
    const std::wstring otherFolder = m_root + L"\\other";
    const std::wstring otherUninstaller = otherFolder + L"\\Uninstall.exe";
    ASSERT_TRUE(CreateDirectoryW(otherFolder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(m_uninstall.c_str(), otherUninstaller.c_str(), TRUE));
    // A real uninstaller's process, held before it runs a single step: only
    // the check that FILE is that process's own file stands between it and
    // the other files.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION held{};
    std::wstring heldCommand = Quoted(m_uninstall) + L" /S";
    ASSERT_TRUE(CreateProcessW(nullptr, heldCommand.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &held));
    const std::wstring meText = HandedOver(GetCurrentProcess());
    const std::wstring uninstallerText = HandedOver(held.hProcess);
    struct Case {
        const char* what;
        std::wstring handle;
        std::wstring file;
    };
    const Case cases[] = {
        {"no process", L"0", victim},
        {"no number", L"12x", victim},
        {"a file that is not the process's", meText, victim},
        {"an uninstaller, not the process's", meText, m_uninstall},
        {"the process's file, not an uninstaller", meText, ModulePath()},
        {"itself", L"18446744073709551615", m_uninstall},
        {"an uninstaller's process, and a file that is not its", uninstallerText, victim},
        {"an uninstaller's process, and another uninstaller's file", uninstallerText,
         otherUninstaller},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refusal comes at once; waiting would mean it means to go ahead.
        EXPECT_EQ(
            RunCommand(Quoted(m_uninstall) + L" --remove-after " + c.handle + L" " + Quoted(c.file),
                       true, 20000),
            2);
        EXPECT_TRUE(Exists(c.file));
    }
    TerminateProcess(held.hProcess, 0);
    WaitForSingleObject(held.hProcess, 10000);
    CloseHandle(held.hThread);
    CloseHandle(held.hProcess);
    DeleteFileW(victim.c_str());
    DeleteFileW(otherUninstaller.c_str());
    RemoveDirectoryW(otherFolder.c_str());
}

}  // namespace
