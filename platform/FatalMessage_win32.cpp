#include <windows.h>

#include "platform/FatalMessage.h"

namespace platform {

void ShowFatalMessage(const std::string& caption, const std::string& text) {
    // On the stack: the message may be about memory running out. The
    // program's texts are short and fit.
    wchar_t wideText[512] = {};
    wchar_t wideCaption[128] = {};
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wideText, 511);
    ::MultiByteToWideChar(CP_UTF8, 0, caption.c_str(), -1, wideCaption, 127);
    // No owner: the thread may have no window, and the program's own windows
    // may be busy. Brought to the front, so that it is not lost behind them;
    // the exclamation icon, as the program's other boxes of its own have.
    ::MessageBoxW(nullptr, wideText, wideCaption, MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
}

}  // namespace platform
