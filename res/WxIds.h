// The one place where resource numbers become wx ids. wx refuses window and
// menu ids at or above 0x7FFF. Its stock ids for Exit and About are not used:
// on GTK they bring stock shortcuts (Ctrl+Q) that the menu must not have.
#pragma once

#include <wx/defs.h>

#include "res/Resources.h"

namespace wxids {

inline constexpr int kFileFind = wxID_HIGHEST + 1;
inline constexpr int kAppExit = wxID_HIGHEST + 2;
inline constexpr int kAppAbout = wxID_HIGHEST + 3;
inline constexpr int kFileSaveList = wxID_HIGHEST + 4;

// The wx id that stands for a command or control number of the resource table.
// Control numbers are small and are used as they are.
constexpr int FromResource(unsigned int id) {
    switch (id) {
        case res::ID_FILE_FIND:
            return kFileFind;
        case res::ID_FILE_SAVE_LIST:
            return kFileSaveList;
        case res::ID_APP_EXIT:
            return kAppExit;
        case res::ID_APP_ABOUT:
            return kAppAbout;
        case res::ID_FILE_NEW:
            return wxID_NEW;
        case res::ID_FILE_OPEN:
            return wxID_OPEN;
        case res::IDC_ABOUT_OK:
            return wxID_OK;
        default:
            return static_cast<int>(id);
    }
}

}  // namespace wxids
