// The system's clipboard on Windows, through the Win32 calls.
//
// wx's clipboard on Windows is the OLE one: it takes the clipboard while
// another program holds it open, its empty never fails, it hands the text over
// only when a reader asks (so the text is gone once the program has ended),
// and it shows a box of its own when putting the text there fails. The Win32
// calls behave as the view expects: opening fails while another program has
// the clipboard open, emptying can fail, and the text is handed over at once
// and stays after the program ends.
#include <windows.h>

#include <cstring>

#include <wx/window.h>

#include "ui/Clipboard.h"

namespace {

// Movable, zero-filled and shareable: the block the clipboard's text is
// given in (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE).
constexpr UINT kTextBlockFlags = 0x2042;
static_assert(kTextBlockFlags == (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE));

class CWin32Clipboard final : public CClipboard {
public:
    bool Open(wxWindow& owner) override {
        return ::OpenClipboard(static_cast<HWND>(owner.GetHWND())) != FALSE;
    }

    bool Empty() override { return ::EmptyClipboard() != FALSE; }

    bool SetText(const std::string& text) override {
        HGLOBAL block = ::GlobalAlloc(kTextBlockFlags, text.size() + 1);
        if (block == nullptr) {
            return false;
        }
        void* bytes = ::GlobalLock(block);
        if (bytes == nullptr) {
            ::GlobalFree(block);
            return false;
        }
        std::memcpy(bytes, text.c_str(), text.size() + 1);
        ::GlobalUnlock(block);
        // Taken, the block is the clipboard's; refused, it is still ours.
        if (::SetClipboardData(CF_TEXT, block) == nullptr) {
            ::GlobalFree(block);
            return false;
        }
        return true;
    }

    void Close() override { ::CloseClipboard(); }
};

}  // namespace

const char* const kClipboardLineEnd = "\r\n";

CClipboard& SystemClipboard() {
    static CWin32Clipboard clipboard;
    return clipboard;
}

void KeepSystemClipboardAfterExit() {}
