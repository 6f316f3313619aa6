// The clipboard as the view uses it: open, empty, put text, close. The view
// reaches it through this small interface so that a clipboard held by another
// program, or one that cannot be emptied, can be stood in for.
#pragma once

#include <string>

class wxWindow;

class CClipboard {
public:
    virtual ~CClipboard() = default;

    // False while the clipboard cannot be opened (another user holds it).
    // `owner` is the window the text is copied from; Windows records it as the
    // clipboard's owner.
    virtual bool Open(wxWindow& owner) = 0;
    // Drops what the clipboard holds; false when that failed.
    virtual bool Empty() = 0;
    // Puts the text on the clipboard, exactly as given; false when it was refused.
    virtual bool SetText(const std::string& text) = 0;
    virtual void Close() = 0;
};

// What ends each line of a text of several lines on this system's clipboard:
// "\r\n" on Windows, where programs that paste text expect it, "\n" on X.
extern const char* const kClipboardLineEnd;

// The system's clipboard; one for the process. On X it is the toolkit's; on
// Windows the system's own Win32 clipboard, whose calls behave as the view
// expects (see Clipboard_msw.cpp).
CClipboard& SystemClipboard();

// On X the clipboard's text lives in the program that put it there. This hands
// what SystemClipboard() was given to the desktop's clipboard manager, so that
// a URL copied before the program ends can still be pasted after. Nothing is
// handed over when the program copied nothing, nor when no manager runs. A
// manager that takes the request and never answers holds the end up for the
// toolkit's 10 s limit. On Windows the clipboard holds the text itself, and
// this does nothing.
void KeepSystemClipboardAfterExit();
