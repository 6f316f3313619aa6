// The toolkit's clipboard, for systems other than Windows.
#include "ui/Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "platform/ClipboardManager.h"

namespace {

class CWxClipboard final : public CClipboard {
public:
    bool Open(wxWindow& /*owner*/) override {
        // wx asserts on a second Open; an open clipboard is a busy one here.
        if (wxTheClipboard->IsOpened()) {
            return false;
        }
        return wxTheClipboard->Open();
    }

    bool Empty() override {
        wxTheClipboard->Clear();
        return true;
    }

    bool SetText(const std::string& text) override {
        // The clipboard takes ownership of the data object.
        const bool placed = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
        m_bPlacedText = m_bPlacedText || placed;
        return placed;
    }

    void Close() override { wxTheClipboard->Close(); }

    bool PlacedText() const { return m_bPlacedText; }

private:
    bool m_bPlacedText = false;
};

CWxClipboard& WxClipboard() {
    static CWxClipboard clipboard;
    return clipboard;
}

}  // namespace

const char* const kClipboardLineEnd = "\n";

CClipboard& SystemClipboard() {
    return WxClipboard();
}

void KeepSystemClipboardAfterExit() {
    if (WxClipboard().PlacedText() && platform::ClipboardManagerRuns()) {
        wxTheClipboard->Flush();
    }
}
