// The main window: the menu and the one view, no tool bar and no status bar.
#pragma once

#include <wx/frame.h>

#include "app/TARVOlisterDoc.h"

class CDataManage;
class CTARVOlisterView;
class wxDropFilesEvent;

class CMainFrame : public wxFrame {
public:
    explicit CMainFrame(CDataManage& store);
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Lets the view lay itself out and fit the frame to its form; run once,
    // before the frame is first shown.
    void InitialUpdateFrame();

    CTARVOlisterView* GetView() const { return m_pView; }
    CTARVOlisterDoc& GetDocument() { return m_document; }

protected:
    // Commands go to the view before the frame, as the view handles Find.
    // Every menu command runs once the event that chose it has been handled,
    // from the main loop (see MainFrm.cpp).
    bool TryBefore(wxEvent& event) override;

private:
    void OnExit(wxCommandEvent& event);
    void OnDropFiles(wxDropFilesEvent& event);

    CTARVOlisterDoc m_document;
    CTARVOlisterView* m_pView = nullptr;
    // The menu command being run from the main loop, which goes its way.
    const wxEvent* m_pMenuCommandNow = nullptr;
};
