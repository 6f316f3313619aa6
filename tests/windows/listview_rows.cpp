// Test helper, run under Wine beside the desktop program: prints what the
// program's list view shows, read from outside through the list view's own
// messages, as the system's accessibility tools read it. One line per row,
// top to bottom: the row's centre on the screen (x, y), then the texts of its
// columns, all separated by tabs; the window's title as read from the window
// and the column headings come first, on a line starting with "#".
//
// With --layout it prints how the window is laid out instead, one fact a line,
// fields separated by tabs:
//   exstyle  the list view's extended styles, as 0x%08X
//   columns  the columns' widths in pixels
//   focused  the row with the keyboard focus (-1 for none)
//   selected the selected rows, top to bottom (none: the word alone)
//   header   a column's index and its header's centre on the screen (x, y)
//   static   a static text's top, bottom, left and right on the screen, then
//            its text
//
// With --msaa it prints what Windows' accessibility (MSAA, oleacc) reads of
// the list view, as a screen reader reads it, fields separated by tabs:
//   list     its role (a number), its name and how many children it has
//   item     a child's number, role, state (as 0x%08X), name and description
// after a line "by" naming how the object was had; each way that served none
// is a line "none" with the way and its result.
//
// Usage: listview_rows.exe [--layout | --msaa] [TITLE]    (default "TARVO lister")
// The window is the visible top-level one titled exactly TITLE, case and all.
// Exit status: 0 listed, 2 no such window or no list view in it.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/TitledWindows.h"

namespace {

using wintest::TitledWindows;
using wintest::WindowTitle;

constexpr int kTextChars = 1024;

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, L"Static") == 0 && IsWindowVisible(child)) {
        RECT r = {};
        GetWindowRect(child, &r);
        std::printf("static\t%ld\t%ld\t%ld\t%ld\t%s\n", r.top, r.bottom, r.left, r.right,
                    WindowTitle(child).c_str());
    }
    return TRUE;
}

BOOL CALLBACK FindList(HWND child, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, WC_LISTVIEWW) == 0) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

// A block of the list's own process, which its messages read and write.
class RemoteBlock {
public:
    RemoteBlock(HANDLE process, std::size_t size)
        : m_process(process),
          m_address(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBlock() {
        if (m_address != nullptr) {
            VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
        }
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;

    char* At(std::size_t offset) const { return static_cast<char*>(m_address) + offset; }
    bool Valid() const { return m_address != nullptr; }
    bool Write(std::size_t offset, const void* data, std::size_t size) const {
        return WriteProcessMemory(m_process, At(offset), data, size, nullptr) != 0;
    }
    bool Read(std::size_t offset, void* data, std::size_t size) const {
        return ReadProcessMemory(m_process, At(offset), data, size, nullptr) != 0;
    }

private:
    HANDLE m_process;
    void* m_address;
};

// LVM_GETITEMTEXTW for lists (header == false) or HDM_GETITEMW for headings.
std::string RemoteText(const RemoteBlock& block, HWND window, int row, int column, bool header) {
    constexpr std::size_t kTextOffset = 512;
    wchar_t text[kTextChars] = {};
    block.Write(kTextOffset, text, sizeof(text));
    if (header) {
        HDITEMW item = {};
        item.mask = HDI_TEXT;
        item.pszText = reinterpret_cast<LPWSTR>(block.At(kTextOffset));
        item.cchTextMax = kTextChars;
        block.Write(0, &item, sizeof(item));
        SendMessageW(window, HDM_GETITEMW, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(block.At(0)));
    } else {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = reinterpret_cast<LPWSTR>(block.At(kTextOffset));
        item.cchTextMax = kTextChars;
        block.Write(0, &item, sizeof(item));
        SendMessageW(window, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(block.At(0)));
    }
    block.Read(kTextOffset, text, sizeof(text));
    text[kTextChars - 1] = L'\0';
    return platform::Utf8FromWide(text);
}

void PrintLayout(const RemoteBlock& block, HWND frame, HWND list, HWND header, int columns) {
    const auto styles =
        static_cast<unsigned long>(SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    std::printf("exstyle\t0x%08lX\n", styles);
    std::printf("columns");
    for (int column = 0; column < columns; ++column) {
        std::printf("\t%ld", static_cast<long>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0)));
    }
    std::printf("\n");
    std::printf("focused\t%ld\n",
                static_cast<long>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                               MAKELPARAM(LVNI_FOCUSED, 0))));
    std::printf("selected");
    for (LRESULT row = -1; (row = SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row),
                                               MAKELPARAM(LVNI_SELECTED, 0))) >= 0;) {
        std::printf("\t%ld", static_cast<long>(row));
    }
    std::printf("\n");
    for (int column = 0; column < columns; ++column) {
        RECT bounds = {};
        block.Write(0, &bounds, sizeof(bounds));
        SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                     reinterpret_cast<LPARAM>(block.At(0)));
        block.Read(0, &bounds, sizeof(bounds));
        POINT centre = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
        ClientToScreen(header, &centre);
        std::printf("header\t%d\t%ld\t%ld\n", column, centre.x, centre.y);
    }
    EnumChildWindows(frame, PrintStatic, 0);
}

void PrintRows(const RemoteBlock& block, const std::string& title, HWND list, HWND header,
               int columns) {
    std::printf("#%s", title.c_str());
    for (int column = 0; column < columns; ++column) {
        std::printf("\t%s", RemoteText(block, header, 0, column, true).c_str());
    }
    std::printf("\n");
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < rows; ++row) {
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        block.Write(0, &bounds, sizeof(bounds));
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(block.At(0)));
        block.Read(0, &bounds, sizeof(bounds));
        // The first column's centre: a click there is on the row in any view.
        POINT centre = {bounds.left + 30, (bounds.top + bounds.bottom) / 2};
        ClientToScreen(list, &centre);
        std::printf("%ld\t%ld", centre.x, centre.y);
        for (int column = 0; column < columns; ++column) {
            std::printf("\t%s", RemoteText(block, list, row, column, false).c_str());
        }
        std::printf("\n");
    }
}

// A BSTR answer of an IAccessible call, as UTF-8; empty when there is none.
template <typename Call>
std::string AccText(Call call) {
    BSTR text = nullptr;
    if (FAILED(call(&text)) || text == nullptr) {
        return {};
    }
    std::string utf8 = platform::Utf8FromWide(text);
    SysFreeString(text);
    for (char& c : utf8) {
        if (c == '\t' || c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return utf8;
}

long AccNumber(IAccessible* acc, VARIANT child, bool state) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = state ? acc->get_accState(child, &value) : acc->get_accRole(child, &value);
    const long number = SUCCEEDED(hr) && value.vt == VT_I4 ? value.lVal : -1;
    VariantClear(&value);
    return number;
}

int PrintAccessible(HWND list) {
    CoInitialize(nullptr);
    // The ways a reader gets at a window's accessible object, in turn: the
    // list view's own answer to WM_GETOBJECT or the system's proxy for its
    // class, the proxy asked for directly, and the window's frame object.
    struct Way {
        const char* name;
        HRESULT (*get)(HWND, IAccessible**);
    };
    const Way ways[] = {
        {"AccessibleObjectFromWindow(OBJID_CLIENT)",
         [](HWND w, IAccessible** out) {
             return AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_CLIENT),
                                               __uuidof(IAccessible),
                                               reinterpret_cast<void**>(out));
         }},
        {"CreateStdAccessibleObject(OBJID_CLIENT)",
         [](HWND w, IAccessible** out) {
             return CreateStdAccessibleObject(w, OBJID_CLIENT, __uuidof(IAccessible),
                                              reinterpret_cast<void**>(out));
         }},
        {"AccessibleObjectFromWindow(OBJID_WINDOW)",
         [](HWND w, IAccessible** out) {
             return AccessibleObjectFromWindow(w, static_cast<DWORD>(OBJID_WINDOW),
                                               __uuidof(IAccessible),
                                               reinterpret_cast<void**>(out));
         }},
    };
    IAccessible* acc = nullptr;
    for (const Way& way : ways) {
        const HRESULT hr = way.get(list, &acc);
        if (SUCCEEDED(hr) && acc != nullptr) {
            std::printf("by\t%s\n", way.name);
            break;
        }
        acc = nullptr;
        std::printf("none\t%s\t0x%08lX\n", way.name, static_cast<unsigned long>(hr));
    }
    if (acc == nullptr) {
        CoUninitialize();
        return 0;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    long count = 0;
    if (FAILED(acc->get_accChildCount(&count))) {
        count = -1;
    }
    std::printf("list\t%ld\t%s\t%ld\n", AccNumber(acc, self, false),
                AccText([&](BSTR* out) { return acc->get_accName(self, out); }).c_str(), count);
    for (long i = 1; i <= count; ++i) {
        VARIANT child;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = i;
        std::printf(
            "item\t%ld\t%ld\t0x%08lX\t%s\t%s\n", i, AccNumber(acc, child, false),
            static_cast<unsigned long>(AccNumber(acc, child, true)),
            AccText([&](BSTR* out) { return acc->get_accName(child, out); }).c_str(),
            AccText([&](BSTR* out) { return acc->get_accDescription(child, out); }).c_str());
    }
    acc->Release();
    CoUninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const bool layout = argc > arg && std::string(argv[arg]) == "--layout";
    const bool msaa = argc > arg && std::string(argv[arg]) == "--msaa";
    if (layout || msaa) {
        ++arg;
    }
    const std::string title = argc > arg ? argv[arg] : "TARVO lister";
    const std::vector<HWND> titled = TitledWindows(title);
    HWND frame = titled.empty() ? nullptr : titled.front();
    HWND list = nullptr;
    if (frame != nullptr) {
        EnumChildWindows(frame, FindList, reinterpret_cast<LPARAM>(&list));
    }
    if (list == nullptr) {
        std::fprintf(stderr, "listview_rows: no list view in a window \"%s\"\n", title.c_str());
        return 2;
    }
    if (msaa) {
        return PrintAccessible(list);
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process == nullptr) {
        std::fprintf(stderr, "listview_rows: cannot open the list's process\n");
        return 2;
    }
    {
        RemoteBlock block(process, 512 + sizeof(wchar_t) * kTextChars);
        if (!block.Valid()) {
            std::fprintf(stderr, "listview_rows: no memory in the list's process\n");
            CloseHandle(process);
            return 2;
        }
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        const int columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        if (layout) {
            PrintLayout(block, frame, list, header, columns);
        } else {
            // The title as the window has it, not as it was asked for.
            PrintRows(block, WindowTitle(frame), list, header, columns);
        }
    }
    CloseHandle(process);
    return 0;
}
