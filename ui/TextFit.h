// How much room a control needs for the texts it will show, as the toolkit
// measures them. The layouts keep their template sizes and grow a control
// only when a language's text needs more; English fits the templates.
#pragma once

#include <initializer_list>

#include <wx/gdicmn.h>
#include <wx/string.h>

class wxButton;
class wxStaticText;

namespace ui {

// The least size that shows each of `labels` whole on the button, the
// toolkit's padding included, and never less than `size`. The button keeps
// its label.
wxSize FitButton(wxButton& button, std::initializer_list<wxString> labels, wxSize size);

// The same for a one-line static text.
wxSize FitStaticText(wxStaticText& text, std::initializer_list<wxString> labels, wxSize size);

}  // namespace ui
