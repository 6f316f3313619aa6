// The program's picture, made at build time from packaging/linux/tarvo-lister.svg,
// which is also what the launcher shows.
#pragma once

#include <wx/bitmap.h>
#include <wx/iconbndl.h>

// The picture at 16, 32 or 48 pixels; any other size is scaled from 48.
wxBitmap ProgramBitmap(int size);

// Every embedded size, for the frame: the desktop picks the one it needs.
wxIconBundle ProgramIcons();
