/*
 * Gives a top-level window's accessible object the dialog role through GTK and ATK calls.
 */
#include "ui/Accessibility.h"

#include <wx/toplevel.h>

#include "ui/GtkCalls.h"

void MarkAsDialog(wxTopLevelWindow& window) {
    const gtkcalls::Calls& gtk = gtkcalls::Get();
    // With a call missing, or no widget behind the window, the role stays as it was.
    if (gtk.gtk_widget_get_accessible == nullptr || gtk.atk_object_set_role == nullptr ||
        gtk.atk_role_for_name == nullptr || window.GetHandle() == nullptr) {
        return;
    }
    // The role GTK's own dialogs have.
    const int dialog = gtk.atk_role_for_name("dialog");
    if (gtkcalls::AtkObject* accessible = gtk.gtk_widget_get_accessible(window.GetHandle())) {
        gtk.atk_object_set_role(accessible, dialog);
    }
}
