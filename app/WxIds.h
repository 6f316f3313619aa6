// The one place where resource numbers become wx ids. wx refuses window and
// menu ids at or above 0x7FFF, and has stock ids for the standard commands.
#pragma once

#include <wx/defs.h>

#include "app/Resources.h"

namespace wxids {

inline constexpr int kFileFind = wxID_HIGHEST + 1;

// The wx id that stands for a command or control number of the resource table.
// Control numbers are small and are used as they are.
constexpr int FromResource(unsigned int id) {
    switch (id) {
        case res::ID_FILE_FIND:
            return kFileFind;
        case res::ID_APP_EXIT:
            return wxID_EXIT;
        case res::ID_APP_ABOUT:
            return wxID_ABOUT;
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
