#include "ui/TextFit.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/stattext.h>

namespace ui {

namespace {

// The toolkit's best size of a control with each label in turn. A button's
// best size is never below the system's standard button, which is the
// template's own 50 x 14 dialog units, so a short label asks for nothing more.
wxSize Fit(wxControl& control, std::initializer_list<wxString> labels, wxSize size) {
    const wxString kept = control.GetLabel();
    for (const wxString& label : labels) {
        control.SetLabel(label);
        control.InvalidateBestSize();
        const wxSize best = control.GetBestSize();
        size.x = std::max(size.x, best.x);
        size.y = std::max(size.y, best.y);
    }
    control.SetLabel(kept);
    control.InvalidateBestSize();
    return size;
}

}  // namespace

wxSize FitButton(wxButton& button, std::initializer_list<wxString> labels, wxSize size) {
    // Only the width: a toolkit's themed button may ask for more height than
    // its text needs, and the template's height shows the text.
    const int height = size.y;
    size = Fit(button, labels, size);
    size.y = height;
    return size;
}

wxSize FitStaticText(wxStaticText& text, std::initializer_list<wxString> labels, wxSize size) {
    return Fit(text, labels, size);
}

}  // namespace ui
