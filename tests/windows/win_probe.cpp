// Test helper, run under Wine beside the desktop program: another Win32
// process that uses the system's clipboard, reads message boxes and counts
// windows, as a user's other programs would see them.
//
//   win_probe.exe clip-set TEXT       puts TEXT on the clipboard as CF_TEXT
//   win_probe.exe clip-read           prints the clipboard's CF_TEXT, exactly:
//                                     byte for byte, CR LF as it is there
//                                     (exit 1 when it holds none)
//   win_probe.exe clip-hold MS        opens the clipboard, prints "held", keeps
//                                     it open for MS ms, then "released"
//   win_probe.exe box-text TITLE      prints the texts of the visible window
//                                     titled exactly TITLE, one a line, with
//                                     CR and LF written as \r and \n
//   win_probe.exe box-icon TITLE      prints which of the system's icons the
//                                     message box titled exactly TITLE shows
//                                     (exclamation, error, information,
//                                     question), "none" or "other"
//   win_probe.exe pid TITLE           prints the process id of the window
//                                     titled exactly TITLE
//   win_probe.exe parent EXE          prints the id of the process that
//                                     started the running EXE (its file name)
//   win_probe.exe windows TITLE       prints the titles of the visible
//                                     top-level windows of the process that
//                                     owns the window titled exactly TITLE
//   win_probe.exe count TITLE         prints how many visible top-level
//                                     windows are titled exactly TITLE
//   win_probe.exe idle MS             does nothing for MS ms: under Wine, a
//                                     running program keeps the session (and
//                                     its clipboard) alive, as a desktop does
//   win_probe.exe wait TITLE MS       waits up to MS ms until a visible
//                                     window is titled exactly TITLE (exit 1
//                                     if none came)
//   win_probe.exe gone TITLE MS       waits up to MS ms until none is
//                                     (exit 1 if one stayed)
//   win_probe.exe xid TITLE           prints the X window that Wine shows
//                                     the window titled exactly TITLE in, for
//                                     xdotool (0 outside Wine)
//   win_probe.exe report TITLE        loads layout_probe.dll (beside this
//                                     program) into the process that owns the
//                                     window titled exactly TITLE and prints
//                                     its report of that process's windows:
//                                     texts, menus, fonts' extents, places
//   win_probe.exe hold-file PATH STOP opens PATH with no sharing at all, as
//                                     a program that has it open for itself,
//                                     prints "held", and keeps it until the
//                                     file STOP exists
//   win_probe.exe hold-mutex NAME STOP makes (or opens) the named mutex NAME,
//                                     prints "held" ("held, made before" when
//                                     another process had made it), and holds
//                                     it until the file STOP exists
//   win_probe.exe run COMMAND-LINE    runs exactly COMMAND-LINE, quoted as it
//                                     is (Wine would quote an argument with a
//                                     space, which an NSIS setup's /D= must
//                                     not be), waits for it and prints its
//                                     exit status, all 32 bits of it
//   win_probe.exe console-run OUT EXE [ARG...]
//                                     runs EXE in a console of its own and
//                                     writes what the console shows to OUT in
//                                     UTF-8, one line a screen row, trailing
//                                     blanks cut; prints EXE's exit status
//
// Titles and texts are compared and printed in UTF-8. Exit status: 0 done,
// 1 the clipboard held no text or could not be opened, 2 no such window or a
// usage error.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Terminal.h"
#include "tests/windows/EscapedText.h"
#include "tests/windows/TitledWindows.h"

namespace {

using wintest::TitledWindows;
using wintest::WindowTitle;

std::wstring Wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    out.resize(out.size() - 1);
    return out;
}

// The first of them, or null, said on standard error.
HWND FirstTitled(const std::string& title) {
    const std::vector<HWND> windows = TitledWindows(title);
    if (windows.empty()) {
        std::fprintf(stderr, "win_probe: no window \"%s\"\n", title.c_str());
        return nullptr;
    }
    return windows.front();
}

// Clipboard access of its own, as another program has it.
bool OpenClipboardRetrying() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (OpenClipboard(nullptr)) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

int ClipSet(const std::string& text) {
    if (!OpenClipboardRetrying()) {
        std::fprintf(stderr, "win_probe: cannot open the clipboard\n");
        return 1;
    }
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (block != nullptr) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        if (SetClipboardData(CF_TEXT, block) == nullptr) {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return 0;
}

int ClipRead() {
    if (!OpenClipboardRetrying()) {
        std::fprintf(stderr, "win_probe: cannot open the clipboard\n");
        return 1;
    }
    int rc = 1;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        const auto* text = static_cast<const char*>(GlobalLock(data));
        if (text != nullptr) {
            // The block may be longer than its text; the text ends at its zero.
            const std::size_t size = GlobalSize(data);
            // Binary: a text-mode stdout would make each LF a CR LF.
            std::fflush(stdout);
            _setmode(_fileno(stdout), _O_BINARY);
            std::fwrite(text, 1, strnlen(text, size), stdout);
            GlobalUnlock(data);
            rc = 0;
        }
    }
    CloseClipboard();
    return rc;
}

int ClipHold(int ms) {
    // A window of its own as the owner, as a real program holds it.
    HWND owner = CreateWindowExW(0, L"STATIC", L"win_probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
    if (!OpenClipboard(owner)) {
        std::fprintf(stderr, "win_probe: cannot open the clipboard\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(ms));
    CloseClipboard();
    std::printf("released\n");
    std::fflush(stdout);
    DestroyWindow(owner);
    return 0;
}

BOOL CALLBACK PrintChildText(HWND child, LPARAM) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    // The box's own texts: its message and its buttons' labels.
    if (lstrcmpiW(name, L"Static") == 0 || lstrcmpiW(name, L"Button") == 0) {
        const std::string text = WindowTitle(child);
        if (!text.empty()) {
            std::printf("%s\n", wintest::EscapedText(text).c_str());
        }
    }
    return TRUE;
}

int BoxText(const std::string& title) {
    HWND box = FirstTitled(title);
    if (box == nullptr) {
        return 2;
    }
    EnumChildWindows(box, PrintChildText, 0);
    return 0;
}

// The pixels a window shows, as 32-bit BGRA rows.
std::vector<std::uint32_t> Pixels(HDC from, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(from);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, from, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(first, first + static_cast<std::size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return pixels;
}

// What ICON looks like drawn at that size on a plain BACKGROUND.
std::vector<std::uint32_t> Drawn(HICON icon, int width, int height, std::uint32_t background) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    RECT all{0, 0, width, height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
    std::vector<std::uint32_t> pixels = Pixels(memory, width, height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The box's icon is a static control of the icon kind; which icon it holds is
// told by its pixels, as the handle belongs to the box's process.
int BoxIcon(const std::string& title) {
    HWND box = FirstTitled(title);
    if (box == nullptr) {
        return 2;
    }
    HWND control = nullptr;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (lstrcmpiW(name, L"Static") == 0 &&
                (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
                *reinterpret_cast<HWND*>(param) = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&control));
    RECT client{};
    if (control == nullptr || SendMessageW(control, STM_GETICON, 0, 0) == 0 ||
        !GetClientRect(control, &client) || client.right < 8 || client.bottom < 8) {
        std::printf("none\n");
        return 0;
    }
    const int width = client.right;
    const int height = client.bottom;
    // Read from the screen: Wine gives another process's window DC no pixels.
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    std::vector<std::uint32_t> shown = Pixels(memory, width, height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (std::uint32_t& p : shown) {
        p &= 0xFFFFFF;
    }
    struct Candidate {
        const char* name;
        LPCSTR id;
    };
    const Candidate candidates[] = {{"exclamation", IDI_EXCLAMATION},
                                    {"error", IDI_ERROR},
                                    {"information", IDI_INFORMATION},
                                    {"question", IDI_QUESTION}};
    const char* best = "other";
    std::size_t fewest = shown.size() / 20 + 1;  // at most 5% of the pixels apart
    for (const Candidate& c : candidates) {
        std::vector<std::uint32_t> drawn = Drawn(LoadIconA(nullptr, c.id), width, height, shown[0]);
        std::size_t apart = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            apart += (drawn[i] & 0xFFFFFF) != shown[i];
        }
        if (apart < fewest) {
            fewest = apart;
            best = c.name;
        }
    }
    std::printf("%s\n", best);
    return 0;
}

int WindowProcess(const std::string& title) {
    HWND window = FirstTitled(title);
    if (window == nullptr) {
        return 2;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::printf("%lu\n", pid);
    return 0;
}

int ParentOf(const std::string& exe) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int rc = 2;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && rc != 0;
         more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, Wide(exe).c_str()) == 0) {
            std::printf("%lu\n", entry.th32ParentProcessID);
            rc = 0;
        }
    }
    CloseHandle(snapshot);
    if (rc != 0) {
        std::fprintf(stderr, "win_probe: no process %s\n", exe.c_str());
    }
    return rc;
}

struct ProcessWindows {
    DWORD pid;
    std::vector<std::string> titles;
};

BOOL CALLBACK CollectProcessWindows(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ProcessWindows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && IsWindowVisible(window)) {
        search->titles.push_back(WindowTitle(window));
    }
    return TRUE;
}

int ListWindows(const std::string& title) {
    HWND window = FirstTitled(title);
    if (window == nullptr) {
        return 2;
    }
    ProcessWindows search{0, {}};
    GetWindowThreadProcessId(window, &search.pid);
    EnumWindows(CollectProcessWindows, reinterpret_cast<LPARAM>(&search));
    for (const std::string& t : search.titles) {
        std::printf("%s\n", t.c_str());
    }
    return 0;
}

std::wstring QuotedCommandLine(const std::vector<std::string>& args, std::size_t first) {
    std::wstring line;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (!line.empty()) {
            line += L' ';
        }
        // Our tests' arguments hold no quotes or backslashes before quotes.
        line += L'"' + Wide(args[i]) + L'"';
    }
    return line;
}

int ConsoleRun(const std::string& outFile, const std::vector<std::string>& args,
               std::size_t first) {
    // A console of our own, which the program shares: what it writes is what
    // a user would see there, decoded with the console's output code page.
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "win_probe: no console\n");
        return 2;
    }
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE input =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    std::wstring line = QuotedCommandLine(args, first);
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = screen;
    start.hStdError = screen;
    SetHandleInformation(screen, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &child)) {
        std::fprintf(stderr, "win_probe: cannot start the program (%lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(child.hProcess, 120000);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(screen, &info);
    std::string shown;
    const SHORT width = info.dwSize.X;
    std::vector<wchar_t> row(static_cast<std::size_t>(width));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(width), COORD{0, y},
                                    &read);
        std::wstring text(row.data(), read);
        text.erase(text.find_last_not_of(L' ') + 1);
        shown += platform::Utf8FromWide(text.c_str()) + "\n";
    }
    FILE* out = _wfopen(Wide(outFile).c_str(), L"wb");
    if (out == nullptr) {
        std::fprintf(stderr, "win_probe: cannot write %s\n", outFile.c_str());
        return 2;
    }
    std::fwrite(shown.data(), 1, shown.size(), out);
    std::fclose(out);
    std::printf("%lu\n", status);
    return 0;
}

// The report of layout_probe.dll, loaded into the process of the window
// titled TITLE by a thread of ours started there: the way accessibility tools
// read what only the process itself may read (its fonts and menus, under
// Wine).
int LayoutReport(const std::string& title) {
    HWND window = FirstTitled(title);
    if (window == nullptr) {
        return 2;
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dll = self;
    dll.erase(dll.find_last_of(L"\\/") + 1);
    dll += L"layout_probe.dll";
    const std::wstring report = dll + L".report";
    DeleteFileW(report.c_str());

    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, pid);
    if (process == nullptr) {
        std::fprintf(stderr, "win_probe: cannot open the process of \"%s\"\n", title.c_str());
        return 2;
    }
    const std::size_t bytes = (dll.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    // kernel32 lies at the same address in every process of a session.
    auto* load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    HANDLE thread = nullptr;
    if (remote != nullptr && WriteProcessMemory(process, remote, dll.c_str(), bytes, nullptr)) {
        thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr);
    }
    int rc = 2;
    if (thread == nullptr) {
        std::fprintf(stderr, "win_probe: cannot start a thread in \"%s\" (%lu)\n", title.c_str(),
                     GetLastError());
    } else {
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);
        // The report is renamed into place once complete.
        for (int waited = 0; waited < 20000 && rc != 0; waited += 50) {
            FILE* in = _wfopen(report.c_str(), L"rb");
            if (in == nullptr) {
                Sleep(50);
                continue;
            }
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
                std::fwrite(buffer, 1, got, stdout);
            }
            std::fclose(in);
            DeleteFileW(report.c_str());
            rc = 0;
        }
        if (rc != 0) {
            std::fprintf(stderr, "win_probe: no report from \"%s\"\n", title.c_str());
        }
    }
    if (remote != nullptr) {
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return rc;
}

// Until STOP exists, polled: the test says when, not a clock.
int HoldUntil(HANDLE held, const std::string& what, const std::string& stop) {
    const DWORD error = GetLastError();
    if (held == nullptr || held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "win_probe: cannot hold %s (error %lu)\n", what.c_str(), error);
        return 1;
    }
    std::printf(error == ERROR_ALREADY_EXISTS ? "held, made before\n" : "held\n");
    std::fflush(stdout);
    const std::wstring stopFile = Wide(stop);
    while (GetFileAttributesW(stopFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Sleep(50);
    }
    CloseHandle(held);
    return 0;
}

int Run(const std::string& commandLine) {
    std::wstring command = Wide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "win_probe: cannot run %s (error %lu)\n", commandLine.c_str(),
                     GetLastError());
        return 2;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    std::printf("%lu\n", status);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: win_probe.exe clip-set TEXT | clip-read | clip-hold MS | box-text TITLE |"
                 " box-icon TITLE | pid TITLE | parent EXE | windows TITLE | count TITLE |"
                 " idle MS | wait TITLE MS | gone TITLE MS | xid TITLE | report TITLE | "
                 "hold-file PATH STOP | hold-mutex NAME STOP | run COMMAND-LINE | "
                 "console-run OUT EXE [ARG...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // As the user typed them, whatever the ANSI code page is.
    const std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
    if (args.size() < 2) {
        return Usage();
    }
    const std::string& command = args[1];
    if (command == "clip-read" && args.size() == 2) {
        return ClipRead();
    }
    if (args.size() < 3) {
        return Usage();
    }
    if (command == "clip-set") {
        return ClipSet(args[2]);
    }
    if (command == "clip-hold") {
        return ClipHold(std::atoi(args[2].c_str()));
    }
    if (command == "box-text") {
        return BoxText(args[2]);
    }
    if (command == "box-icon") {
        return BoxIcon(args[2]);
    }
    if (command == "pid") {
        return WindowProcess(args[2]);
    }
    if (command == "parent") {
        return ParentOf(args[2]);
    }
    if (command == "windows") {
        return ListWindows(args[2]);
    }
    if (command == "idle") {
        Sleep(static_cast<DWORD>(std::atoi(args[2].c_str())));
        return 0;
    }
    if ((command == "wait" || command == "gone") && args.size() == 4) {
        // Polled here: a Wine process started for each look costs far more.
        const bool want = command == "wait";
        for (int waited = 0;; waited += 20) {
            if (TitledWindows(args[2]).empty() != want) {
                return 0;
            }
            if (waited >= std::atoi(args[3].c_str())) {
                return 1;
            }
            Sleep(20);
        }
    }
    if (command == "xid") {
        HWND window = FirstTitled(args[2]);
        if (window == nullptr) {
            return 2;
        }
        // Wine's X11 driver keeps it as a property of the window.
        std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(
                                  GetPropW(window, L"__wine_x11_whole_window"))));
        return 0;
    }
    if (command == "report") {
        return LayoutReport(args[2]);
    }
    if (command == "count") {
        std::printf("%zu\n", TitledWindows(args[2]).size());
        return 0;
    }
    if (command == "hold-file" && args.size() == 4) {
        return HoldUntil(
            CreateFileW(Wide(args[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            args[2], args[3]);
    }
    if (command == "hold-mutex" && args.size() == 4) {
        return HoldUntil(CreateMutexW(nullptr, FALSE, Wide(args[2]).c_str()), args[2], args[3]);
    }
    if (command == "run" && args.size() == 3) {
        return Run(args[2]);
    }
    if (command == "console-run" && args.size() >= 4) {
        return ConsoleRun(args[2], args, 3);
    }
    return Usage();
}
