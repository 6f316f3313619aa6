#include "app/Languages.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include "ui/Translate.h"

void SetUpTranslations() {
    // The catalogs beside the program first: share/locale of its own prefix,
    // which is also where a build folder keeps them, then the system's.
    wxFileName locale(wxStandardPaths::Get().GetExecutablePath());
    locale.RemoveLastDir();
    locale.AppendDir("share");
    locale.AppendDir("locale");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(locale.GetPath());

    // The session's locale for the whole process, not only for wx's catalogs:
    // wx leaves the C library in the C locale, and GTK then shows its own
    // texts in English, among them the label of a button that wx hands to
    // GTK as a stock button (OK, when its text is wx's own for OK). Without
    // that locale made on the system, the catalogs are still chosen by the
    // same variables.
    wxUILocale::UseDefault();

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage(wxLANGUAGE_DEFAULT);
    translations->AddStdCatalog();
    translations->AddCatalog(ui::kCatalogDomain);
}
