// What assistive technology is told about a window beyond what the toolkit
// tells by itself.
#pragma once

class wxTopLevelWindow;

// Presents a top-level window as a dialog, so that a screen reader reads its
// texts when it appears. wx's dialogs on GTK are plain windows, which readers
// present as frames and whose texts they leave unread; on Windows a dialog is
// the system's dialog and needs nothing.
void MarkAsDialog(wxTopLevelWindow& window);
