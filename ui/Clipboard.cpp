#include "ui/Clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace {

class CWxClipboard final : public CClipboard {
public:
    bool Open() override {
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
        return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    }

    void Close() override { wxTheClipboard->Close(); }
};

}  // namespace

CClipboard& SystemClipboard() {
    static CWxClipboard clipboard;
    return clipboard;
}
