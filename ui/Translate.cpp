#include "ui/Translate.h"

#include <wx/translation.h>

#include "res/Resources.h"

namespace ui {

wxString Tr(const char* english) {
    return wxGetTranslation(wxString::FromUTF8(english));
}

wxString TrRes(unsigned int id) {
    return wxGetTranslation(wxString::FromUTF8(res::LoadString(id)));
}

wxString TrCommandHelp(unsigned int commandId) {
    // The whole prompt is the catalog's entry, so that a translator sees the
    // help text and the short name together.
    const wxString prompt = TrRes(commandId);
    return prompt.BeforeFirst('\n');
}

}  // namespace ui
