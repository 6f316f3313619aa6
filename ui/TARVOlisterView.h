// The main window's form: the device list, the Find button and two hint lines.
#pragma once

#include <cstdint>

#include <wx/panel.h>

class CDataManage;
class wxButton;
class wxListCtrl;
class wxSizeEvent;
class wxStaticText;

class CTARVOlisterView : public wxPanel {
public:
    // The store is the application's; the view only reads it.
    CTARVOlisterView(wxWindow* parent, CDataManage& store);
    ~CTARVOlisterView() override;
    CTARVOlisterView(const CTARVOlisterView&) = delete;
    CTARVOlisterView& operator=(const CTARVOlisterView&) = delete;

    // Run once the frame holds the view: lays the form out, fits the frame to
    // it and sets up the list's columns.
    void OnInitialUpdate();

    // The Find command, from the menu and from the button.
    void OnFind();

    // A new size of the view in pixels; nType is unused and kept for callers
    // that pass the platform's size kind.
    void OnSize(unsigned int nType, int cx, int cy);

    // Enables or disables the controls that must not be used while a search runs.
    void EnableControls(bool enable);

    void SetupColumns();

    // Moves the controls for a view of width x height pixels.
    void ApplyFormLayout(int width, int height);

    // The form's own size: the template's dialog units in this view's font.
    wxSize GetFormSize() const;

    CDataManage& GetStore() const { return m_store; }

    wxListCtrl* m_listDevices = nullptr;
    wxButton* m_btnFind = nullptr;
    wxStaticText* m_staticHintLeft = nullptr;
    wxStaticText* m_staticHintRight = nullptr;
    std::uint16_t m_nSortColumn = 0;
    std::uint16_t m_nSortDescending = 0;
    bool m_bLayoutReady = false;

private:
    void OnSizeEvent(wxSizeEvent& event);
    // Shrinks the parent frame until the view has the form's size; with
    // shrinkOnly false it grows it as well.
    void ResizeParentToFit(bool shrinkOnly);
    // Runs the search and waits for it to end.
    void RunSearch();

    CDataManage& m_store;
};
