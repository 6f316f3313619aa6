// A window's text on one line of a helper program's output: tabs, carriage
// returns and line breaks written as \t, \r and \n, so that a line, or a
// tab-separated field, holds the whole text and nothing else.
#pragma once

#include <string>

namespace wintest {

inline std::string EscapedText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace wintest
