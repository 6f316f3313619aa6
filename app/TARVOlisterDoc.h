// The document of the one-window program. It holds nothing: a new document,
// a file given on the command line and a file dropped on the window all give
// the same empty document, and nothing is ever read or written.
#pragma once

#include <string>

class CTARVOlisterDoc {
public:
    bool OnNewDocument() { return true; }
    bool OnOpenDocument(const std::string& /*path*/) { return true; }
};
