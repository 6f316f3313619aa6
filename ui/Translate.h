// The desktop program's texts in its user's language. The English texts are
// the catalogs' source strings, so with no catalog for the user's language
// (English, the C locale) every text comes back byte for byte as it was.
// tarvo-find and tarvo-unitsim stay English: scripts read what they print.
#pragma once

#include <wx/string.h>
#include <wx/translation.h>

namespace ui {

// The catalog domain of the program's own texts (po/tarvo-lister.pot).
inline constexpr const char* kCatalogDomain = "tarvo-lister";

// A text marked for the catalog where it is written (wxTRANSLATE or _()).
wxString Tr(const char* english);

// A text of the string table, translated.
wxString TrRes(unsigned int id);

// The help text of a command: the translated prompt up to its first '\n'.
wxString TrCommandHelp(unsigned int commandId);

}  // namespace ui
