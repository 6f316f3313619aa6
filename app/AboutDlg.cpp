#include "app/AboutDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/icon.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/ProgramIcon.h"
#include "res/Resources.h"
#include "res/WxIds.h"
#include "ui/Accessibility.h"
#include "ui/TextFit.h"
#include "ui/Translate.h"

void CAboutDlg::FitToTexts(wxStaticText& version, wxStaticText& line2, wxButton& ok) {
    // The template's sizes, unless a language's text needs more: a longer
    // line widens the dialog, and the button keeps to its right edge.
    auto grow = [](wxStaticText& line) {
        const wxSize has = line.GetSize();
        // The version line shows its text as it is, so it is measured so.
        const wxString text = line.GetLabel();
        const wxSize need = ui::FitStaticText(line, {text}, has);
        line.SetSize(need);
        return need.x - has.x;
    };
    const int wider = std::max(grow(version), grow(line2));
    const wxSize okHas = ok.GetSize();
    const wxSize okNeeds = ui::FitButton(ok, {ok.GetLabel()}, okHas);
    const int okWider = okNeeds.x - okHas.x;
    if (wider == 0 && okWider == 0) {
        return;
    }
    const wxSize client = GetClientSize();
    SetClientSize(wxSize(client.x + wider + okWider, client.y));
    ok.SetSize(ok.GetPosition().x + wider, ok.GetPosition().y, okNeeds.x, okNeeds.y);
}

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, wxids::FromResource(res::IDD_ABOUTBOX), _("About TARVO lister"),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // Positions and sizes are the dialog template's, in dialog units of this
    // dialog's own font.
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [this](int cx, int cy) { return ConvertDialogToPixels(wxSize(cx, cy)); };

    SetClientSize(duSize(249, 55));
    new wxStaticBitmap(this, wxID_ANY, ProgramBitmap(32), du(11, 11), duSize(20, 20));

    // The version line takes its text literally: no mnemonic processing.
    auto* version = new wxStaticText(this, wxID_ANY, wxEmptyString, du(40, 10), duSize(131, 8),
                                     wxST_NO_AUTORESIZE);
    // TRANSLATORS: %s is the version number, such as 1.0.
    version->SetLabelText(wxString::Format(_("TARVO lister Version %s"), TARVO_SHOWN_VERSION));
    auto* line2 = new wxStaticText(this, wxID_ANY, _("Finds TARVO units on the local networks."),
                                   du(40, 26), duSize(202, 8), wxST_NO_AUTORESIZE);

    auto* ok = new wxButton(this, wxids::FromResource(res::IDC_ABOUT_OK), _("OK"), du(192, 8),
                            duSize(50, 16));
    FitToTexts(*version, *line2, *ok);
    ok->SetDefault();
    ok->SetFocus();
    MarkAsDialog(*this);
    CentreOnParent();
}
