// The About box (dialog 100).
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxStaticText;

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent = nullptr);

private:
    // Called by the constructor once the labels are set, since it measures their text.
    void FitToTexts(wxStaticText& version, wxStaticText& line2, wxButton& ok);
};
