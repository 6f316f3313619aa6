#include "app/Languages.h"

#include <wx/translation.h>

#include "ui/Translate.h"

void SetUpTranslations() {
    // The catalogs are resources of the program itself, so that the program
    // speaks its user's language from any folder, the portable zip's too.
    auto* translations = new wxTranslations;
    wxTranslations::Set(translations);
    translations->SetLoader(new wxResourceTranslationsLoader);
    translations->SetLanguage(wxLANGUAGE_DEFAULT);
    translations->AddStdCatalog();
    translations->AddCatalog(ui::kCatalogDomain);
}
