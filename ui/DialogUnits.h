// Layouts given in dialog units, turned into pixels with a window's own font.
#pragma once

#include <wx/window.h>

struct DuRect {
    int x;
    int y;
    int cx;
    int cy;
};

inline wxPoint DuPos(const wxWindow& window, const DuRect& r) {
    return window.ConvertDialogToPixels(wxPoint(r.x, r.y));
}

inline wxSize DuSize(const wxWindow& window, const DuRect& r) {
    return window.ConvertDialogToPixels(wxSize(r.cx, r.cy));
}
