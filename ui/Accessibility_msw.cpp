#include "ui/Accessibility.h"

void MarkAsDialog(wxTopLevelWindow& /*window*/) {
    // wx makes its dialogs from a dialog template, so they are the system's
    // dialog class, which Windows' accessibility presents as a dialog.
}
