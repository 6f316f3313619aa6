// Windows hands text out as UTF-16; the programs speak UTF-8 everywhere else.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// A zero-ended UTF-16 text as UTF-8; empty for an empty or unconvertible one.
inline std::string Utf8FromWide(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

}  // namespace platform
