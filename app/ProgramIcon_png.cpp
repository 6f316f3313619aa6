/*
 * Decodes PNG bytes compiled into the program, anew on each call, into one bitmap or a bundle of
 * icons, both drawn from the same size table.
 */
#include "app/ProgramIcon.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/mstream.h>

#include "app/ProgramIcon16.h"
#include "app/ProgramIcon32.h"
#include "app/ProgramIcon48.h"

namespace {

struct EmbeddedPng {
    int size;
    const unsigned char* data;
    std::size_t length;
};

constexpr EmbeddedPng kPngs[] = {
    {16, kProgramIcon16Png, sizeof(kProgramIcon16Png)},
    {32, kProgramIcon32Png, sizeof(kProgramIcon32Png)},
    {48, kProgramIcon48Png, sizeof(kProgramIcon48Png)},
};

wxImage Decode(const EmbeddedPng& png) {
    // wx reads PNG only once a handler is registered, and the check keeps repeated calls from
    // adding another.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxMemoryInputStream in(png.data, png.length);
    return wxImage(in, wxBITMAP_TYPE_PNG);
}

}  // namespace

wxBitmap ProgramBitmap(int size) {
    for (const EmbeddedPng& png : kPngs) {
        if (png.size == size) {
            return wxBitmap(Decode(png));
        }
    }
    // The last entry must stay the largest, as every size not in the table is scaled from it: 24
    // shrinks the 48 picture.
    return wxBitmap(Decode(kPngs[std::size(kPngs) - 1]).Scale(size, size, wxIMAGE_QUALITY_HIGH));
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    for (const EmbeddedPng& png : kPngs) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(Decode(png)));
        icons.AddIcon(icon);
    }
    return icons;
}
