#include "app/Languages.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>

#include "ui/Translate.h"

void SetUpTranslations() {
    // The catalogs beside the program first: share/locale of its own prefix,
    // which is also where a build folder keeps them, then the system's.
    wxFileName locale(wxStandardPaths::Get().GetExecutablePath());
    locale.RemoveLastDir();
    locale.AppendDir("share");
    locale.AppendDir("locale");
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(locale.GetPath());

    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLanguage(wxLANGUAGE_DEFAULT);
    translations->AddStdCatalog();
    translations->AddCatalog(ui::kCatalogDomain);
}
