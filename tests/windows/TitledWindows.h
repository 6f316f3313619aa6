// Top-level windows found by their exact titles, as the Wine tests' helper
// programs look for them: FindWindow ignores case, so a wrong title could pass.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/WideText_win32.h"

namespace wintest {

inline std::string WindowTitle(HWND window) {
    wchar_t title[512] = {};
    GetWindowTextW(window, title, 512);
    return platform::Utf8FromWide(title);
}

// The visible ones titled exactly `title`, in the system's order.
inline std::vector<HWND> TitledWindows(const std::string& title) {
    struct Search {
        const std::string& title;
        std::vector<HWND> found;
    } search{title, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (IsWindowVisible(window) && WindowTitle(window) == s->title) {
                s->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace wintest
