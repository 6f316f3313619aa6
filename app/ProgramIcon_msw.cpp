// On Windows the picture is the program's icon resource 128, made at build
// time from the same SVG, so the window, the About box, Explorer and the
// Start menu all show one image.
#include "app/ProgramIcon.h"

#include <wx/icon.h>

#include "res/Resources.h"

namespace {

// Resource names given as "#number" name a numbered resource.
wxString IconResource() {
    return wxString::Format("#%u", res::IDR_MAINFRAME);
}

}  // namespace

wxBitmap ProgramBitmap(int size) {
    const wxIcon icon(IconResource(), wxBITMAP_TYPE_ICO_RESOURCE, size, size);
    wxBitmap bitmap;
    bitmap.CopyFromIcon(icon);
    return bitmap;
}

wxIconBundle ProgramIcons() {
    return wxIconBundle(IconResource(), nullptr);
}
