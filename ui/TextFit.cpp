#include "ui/TextFit.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/stattext.h>

namespace ui {

namespace {

// The toolkit's best size of a control with each label in turn. A button's
// best size is never below the system's standard button, which is the
// template's own 50 x 14 dialog units, so a short label asks for nothing more.
template <typename Control, typename SetText>
wxSize Fit(Control& control, std::initializer_list<wxString> labels, wxSize size, SetText setText) {
    const wxString kept = control.GetLabel();
    for (const wxString& label : labels) {
        setText(control, label);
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
    size = Fit(button, labels, size, [](wxButton& b, const wxString& l) { b.SetLabel(l); });
    size.y = height;
    return size;
}

wxSize FitStaticText(wxStaticText& text, std::initializer_list<wxString> labels, wxSize size) {
    return Fit(text, labels, size, [](wxStaticText& t, const wxString& l) { t.SetLabel(l); });
}

}  // namespace ui
