// Test helper, a DLL that win_probe.exe loads into the desktop program's
// process ("report" command), as an accessibility tool's hook does: there the
// windows' fonts and menus can be read, which Wine does not let another
// process read. A thread of its own writes what the program's visible
// windows show to the file named by the DLL's path with ".report" added,
// then unloads the DLL. One fact a line, fields separated by tabs, texts in
// UTF-8 with tabs, CR and LF written as \t, \r and \n:
//   window  HWND, class, title, left, top, right, bottom (screen), DPI
//   menu    HWND of its window, depth (0 the bar), text as the menu has it
//   control HWND of its window, HWND, HWND of its parent, class, text, left,
//           top, right, bottom (screen), client width and height, the text's
//           width and height drawn with the control's font as the control
//           draws it (0 0 without text), the room the control keeps around it
//           (horizontal, vertical)
//   heading HWND of the header, column, text, width of the column, the text's
//           width with the header's font, the header's margins (horizontal)
//   end
// "end" comes last: a report without it is not complete.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

#include "platform/WideText_win32.h"
#include "tests/windows/EscapedText.h"

namespace {

HMODULE g_self = nullptr;

std::string Field(const std::wstring& text) {
    return wintest::EscapedText(platform::Utf8FromWide(text.c_str()));
}

std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

int DpiOf(HWND window) {
    // The per-monitor call where the system has it; the screen's otherwise.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr) {
        return static_cast<int>(getDpi(window));
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The text's extent with the window's own font, as DrawText lays it out in
// the given width (word-wrapped when `wrap`).
SIZE Extent(HWND window, const std::wstring& text, int width, UINT flags) {
    SIZE size = {0, 0};
    if (text.empty()) {
        return size;
    }
    HDC dc = GetDC(window);
    auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    RECT r = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    size.cx = r.right - r.left;
    size.cy = r.bottom - r.top;
    return size;
}

struct Report {
    FILE* out;
    HWND top;
    int dpi;
};

void Headings(Report& report, HWND header) {
    const int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    // comctl32 keeps three edges of room on each side of a heading's text.
    const int margin = 3 * MulDiv(2, report.dpi, 96);
    for (int column = 0; column < count; ++column) {
        wchar_t text[256] = {};
        HDITEMW item = {};
        item.mask = HDI_TEXT | HDI_WIDTH;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(&item));
        const SIZE size = Extent(header, text, 0, DT_SINGLELINE | DT_NOPREFIX);
        std::fprintf(report.out, "heading\t%p\t%d\t%s\t%d\t%ld\t%d\n", static_cast<void*>(header),
                     column, Field(text).c_str(), item.cxy, size.cx, 2 * margin);
    }
}

BOOL CALLBACK Control(HWND window, LPARAM param) {
    auto& report = *reinterpret_cast<Report*>(param);
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    const std::wstring name = ClassOf(window);
    const std::wstring text = TextOf(window);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    RECT bounds = {};
    RECT client = {};
    GetWindowRect(window, &bounds);
    GetClientRect(window, &client);
    SIZE size = {0, 0};
    int roomX = 0;
    int roomY = 0;
    if (lstrcmpiW(name.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT) {
        // Left, centred and right statics wrap their words in their width.
        const UINT prefix = (style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0;
        size = Extent(window, text, client.right, DT_WORDBREAK | DT_EXPANDTABS | prefix);
    } else if (lstrcmpiW(name.c_str(), L"Static") == 0 &&
               (style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP) {
        size = Extent(window, text, 0, DT_SINGLELINE | DT_EXPANDTABS);
    } else if (lstrcmpiW(name.c_str(), L"Button") == 0) {
        // A push button draws its text inside its edge and focus rectangle.
        size = Extent(window, text, 0, DT_SINGLELINE);
        roomX = 2 * MulDiv(3, report.dpi, 96);
        roomY = 2 * MulDiv(2, report.dpi, 96);
    } else if (lstrcmpiW(name.c_str(), WC_HEADERW) == 0) {
        Headings(report, window);
    }
    std::fprintf(report.out,
                 "control\t%p\t%p\t%p\t%s\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%d\t%d\n",
                 static_cast<void*>(report.top), static_cast<void*>(window),
                 static_cast<void*>(GetParent(window)), Field(name).c_str(), Field(text).c_str(),
                 bounds.left, bounds.top, bounds.right, bounds.bottom, client.right, client.bottom,
                 size.cx, size.cy, roomX, roomY);
    return TRUE;
}

void Menu(Report& report, HMENU menu, int depth) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING | MIIM_SUBMENU | MIIM_FTYPE;
        item.dwTypeData = text;
        item.cch = 256;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item) ||
            (item.fType & MFT_SEPARATOR) != 0) {
            continue;
        }
        std::fprintf(report.out, "menu\t%p\t%d\t%s\n", static_cast<void*>(report.top), depth,
                     Field(text).c_str());
        if (item.hSubMenu != nullptr) {
            Menu(report, item.hSubMenu, depth + 1);
        }
    }
}

BOOL CALLBACK TopWindow(HWND window, LPARAM param) {
    auto& report = *reinterpret_cast<Report*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) {
        return TRUE;
    }
    RECT bounds = {};
    GetWindowRect(window, &bounds);
    report.top = window;
    report.dpi = DpiOf(window);
    std::fprintf(report.out, "window\t%p\t%s\t%s\t%ld\t%ld\t%ld\t%ld\t%d\n",
                 static_cast<void*>(window), Field(ClassOf(window)).c_str(),
                 Field(TextOf(window)).c_str(), bounds.left, bounds.top, bounds.right,
                 bounds.bottom, report.dpi);
    if (HMENU bar = GetMenu(window)) {
        Menu(report, bar, 0);
    }
    EnumChildWindows(window, Control, param);
    return TRUE;
}

DWORD WINAPI Run(LPVOID) {
    wchar_t path[MAX_PATH + 16] = {};
    GetModuleFileNameW(g_self, path, MAX_PATH);
    const std::wstring done = std::wstring(path) + L".report";
    const std::wstring partial = done + L".partial";
    FILE* out = _wfopen(partial.c_str(), L"wb");
    if (out != nullptr) {
        Report report{out, nullptr, 96};
        EnumWindows(TopWindow, reinterpret_cast<LPARAM>(&report));
        std::fprintf(out, "end\n");
        std::fclose(out);
        MoveFileExW(partial.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    FreeLibraryAndExitThread(g_self, 0);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = self;
        // The work waits until the loader is done with this DLL.
        if (HANDLE thread = CreateThread(nullptr, 0, Run, nullptr, 0, nullptr)) {
            CloseHandle(thread);
        }
    }
    return TRUE;
}
