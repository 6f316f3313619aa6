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

// On X the clipboard's text lives in the program that put it there. This hands
// what SystemClipboard() was given to the desktop's clipboard manager, so that
// a URL copied before the program ends can still be pasted after. Nothing is
// handed over when the program copied nothing, nor when no manager runs. A
// manager that takes the request and never answers holds the end up for the
// toolkit's 10 s limit.
void KeepSystemClipboardAfterExit();
