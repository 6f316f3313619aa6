// The catalogs of the desktop program and of wx's own texts, for the user's
// language: the session's locale on Linux, the display language on Windows.
#pragma once

// Installs the translations before the first window; English needs none and
// finds none, so its texts stay as written.
void SetUpTranslations();
