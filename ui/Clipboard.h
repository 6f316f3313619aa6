// The clipboard as the view uses it: open, empty, put text, close. The view
// reaches it through this small interface so that a clipboard held by another
// program, or one that cannot be emptied, can be stood in for.
#pragma once

#include <string>

class CClipboard {
public:
    virtual ~CClipboard() = default;

    // False while the clipboard cannot be opened (another user holds it).
    virtual bool Open() = 0;
    // Drops what the clipboard holds; false when that failed.
    virtual bool Empty() = 0;
    // Puts the text on the clipboard, exactly as given; false when it was refused.
    virtual bool SetText(const std::string& text) = 0;
    virtual void Close() = 0;
};

// The system clipboard of the toolkit; one for the process.
CClipboard& SystemClipboard();
