/*
 * Fills one table of function pointers by symbol name. The first Get() runs LookUp(), which hands
 * each member to Look(); later calls return the same table, so a symbol not found then stays null.
 */
#include "ui/GtkCalls.h"

#include <dlfcn.h>

namespace gtkcalls {

namespace {

template <typename Function>
void Look(Function& function, const char* name) {
    // The cast takes its type from the member passed in, so nothing checks that the declared
    // signature matches the library's.
    function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

Calls LookUp() {
    Calls c{};
    // Member and string must name the same function: a misspelt string still compiles and leaves
    // the pointer null.
    Look(c.gtk_widget_get_accessible, "gtk_widget_get_accessible");
    Look(c.atk_object_set_name, "atk_object_set_name");
    Look(c.atk_object_set_role, "atk_object_set_role");
    Look(c.atk_role_for_name, "atk_role_for_name");
    Look(c.gtk_tree_view_get_path_at_pos, "gtk_tree_view_get_path_at_pos");
    Look(c.gtk_tree_view_convert_widget_to_bin_window_coords,
         "gtk_tree_view_convert_widget_to_bin_window_coords");
    Look(c.gtk_tree_view_get_model, "gtk_tree_view_get_model");
    Look(c.gtk_tree_path_new, "gtk_tree_path_new");
    Look(c.gtk_tree_path_get_indices, "gtk_tree_path_get_indices");
    Look(c.gtk_tree_path_free, "gtk_tree_path_free");
    Look(c.gtk_tree_model_rows_reordered, "gtk_tree_model_rows_reordered");
    Look(c.gtk_tree_view_column_get_button, "gtk_tree_view_column_get_button");
    Look(c.gtk_widget_get_preferred_width, "gtk_widget_get_preferred_width");
    Look(c.gtk_tree_view_set_enable_search, "gtk_tree_view_set_enable_search");
    Look(c.gtk_tree_view_get_bin_window, "gtk_tree_view_get_bin_window");
    Look(c.gdk_event_get_event_type, "gdk_event_get_event_type");
    Look(c.gdk_event_get_window, "gdk_event_get_window");
    Look(c.gdk_event_get_button, "gdk_event_get_button");
    Look(c.gdk_event_get_coords, "gdk_event_get_coords");
    Look(c.gdk_event_get_state, "gdk_event_get_state");
    Look(c.g_signal_connect_data, "g_signal_connect_data");
    return c;
}

}  // namespace

const Calls& Get() {
    // Initialising a local static is thread-safe, so LookUp() runs once even if first calls
    // coincide.
    static const Calls calls = LookUp();
    return calls;
}

}  // namespace gtkcalls
