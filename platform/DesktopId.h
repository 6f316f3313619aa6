// The name the desktop knows the program by.
#pragma once

namespace platform {

// Names the program to the desktop with its launcher's id (the name of its
// .desktop file without the suffix), so that docks and task bars show the
// window under its own launcher and icon. GTK takes it as the WM_CLASS
// instance name on X and as the application id on Wayland; call it before the
// toolkit starts. Windows ties windows to their program by the executable.
void SetDesktopId(const char* id);

}  // namespace platform
