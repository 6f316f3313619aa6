// The few GTK and ATK calls that wx does not offer: what assistive technology
// reads (an accessible name, a dialog's role), where a point of GTK's tree
// view falls, how wide a column's header must be, and telling the tree view
// that its rows were reordered, what a button press on its rows was.
//
// They are looked up in the toolkit that wx has already loaded rather than
// linked, so that building needs no GTK headers (as for the program's name,
// platform/DesktopId_gtk.cpp). Each is null where the toolkit lacks it, and
// callers then do without. Only the *_gtk.cpp files of ui/ use this.
#pragma once

#include <wx/defs.h>

struct _AtkObject;
union _GdkEvent;
struct _GdkWindow;
struct _GtkTreeIter;
struct _GtkTreeModel;
struct _GtkTreePath;
struct _GtkTreeViewColumn;

namespace gtkcalls {

using AtkObject = _AtkObject;
using GdkEvent = _GdkEvent;
using GdkWindow = _GdkWindow;
using GtkTreeIter = _GtkTreeIter;
using GtkTreeModel = _GtkTreeModel;
using GtkTreePath = _GtkTreePath;
using GtkTreeViewColumn = _GtkTreeViewColumn;
// A tree view is passed as the widget it is; gboolean and enums are ints.
using GtkTreeView = GtkWidget;
using GCallback = void (*)();

struct Calls {
    AtkObject* (*gtk_widget_get_accessible)(GtkWidget* widget);
    void (*atk_object_set_name)(AtkObject* object, const char* name);
    void (*atk_object_set_role)(AtkObject* object, int role);
    int (*atk_role_for_name)(const char* name);

    int (*gtk_tree_view_get_path_at_pos)(GtkTreeView* view, int x, int y, GtkTreePath** path,
                                         GtkTreeViewColumn** column, int* cellX, int* cellY);
    void (*gtk_tree_view_convert_widget_to_bin_window_coords)(GtkTreeView* view, int x, int y,
                                                              int* binX, int* binY);
    GtkTreeModel* (*gtk_tree_view_get_model)(GtkTreeView* view);
    GtkTreePath* (*gtk_tree_path_new)();
    int* (*gtk_tree_path_get_indices)(GtkTreePath* path);
    void (*gtk_tree_path_free)(GtkTreePath* path);
    void (*gtk_tree_model_rows_reordered)(GtkTreeModel* model, GtkTreePath* parent,
                                          GtkTreeIter* iter, int* newOrder);

    // A column header's own least width, padding included.
    // The column as wx hands it out (a GtkTreeViewColumn passed as a widget).
    GtkWidget* (*gtk_tree_view_column_get_button)(GtkWidget* column);
    void (*gtk_widget_get_preferred_width)(GtkWidget* widget, int* minimum, int* natural);

    // Turns GTK's own type-ahead box off: the list has one of its own.
    void (*gtk_tree_view_set_enable_search)(GtkTreeView* view, int enable);
    // The window of the tree view that holds the rows (not the headers).
    GdkWindow* (*gtk_tree_view_get_bin_window)(GtkTreeView* view);

    // What a button press is: its kind (press, double press...), its
    // window, button, place and modifier keys.
    int (*gdk_event_get_event_type)(const GdkEvent* event);
    GdkWindow* (*gdk_event_get_window)(const GdkEvent* event);
    int (*gdk_event_get_button)(const GdkEvent* event, unsigned int* button);
    int (*gdk_event_get_coords)(const GdkEvent* event, double* x, double* y);
    int (*gdk_event_get_state)(const GdkEvent* event, unsigned int* state);

    unsigned long (*g_signal_connect_data)(void* instance, const char* signal, GCallback handler,
                                           void* data, void (*destroyData)(void*, void*),
                                           int flags);
};

// Looked up once, on first use.
const Calls& Get();

}  // namespace gtkcalls
