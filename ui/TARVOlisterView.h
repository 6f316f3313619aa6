// The main window's form: the device list, the Find button and two hint lines.
#pragma once

#include <cstdint>
#include <string>

#include <wx/panel.h>

#include "ui/Clipboard.h"
#include "ui/DeviceListCtrl.h"

class CDataManage;
class wxButton;

class wxDPIChangedEvent;
class wxKeyEvent;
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

    // Appends one row per unit that the store holds, in record order.
    void ListStoreRows();

    // Row actions and sorting. The handlers take what the list's notification
    // carries: a row index (-1 when the click hit no row) or a column index.
    void OnClickDeviceList(long item);
    void OnRClickDeviceList(long item);
    void OnColumnClickDeviceList(int column);
    void CopyUrlToClipboard(int item, int subItem);
    // Ctrl+C: the selected rows, in the list's order, one line each with its
    // four texts separated by tabs; nothing when no row is selected.
    void CopySelectedRows();
    // The text CopySelectedRows puts on the clipboard.
    std::string SelectedRowsText() const;

    // File > Save List As: asks for the file and its type, then SaveList.
    void OnSaveList();
    enum class ListFileType { kCsv, kJson };
    // Writes the rows in the list's order in tarvo-find's form of that type:
    // to a new file beside `path`, renamed over it once whole. A failure
    // leaves `path` as it was, shows a box that says why and returns false.
    bool SaveList(const wxString& path, ListFileType type);

    // A message box owned by the view; iconIndex picks from the icon table.
    void ShowMessage(int iconIndex, unsigned int captionId, unsigned int textId);
    void ShowMessage(int iconIndex, unsigned int captionId, const wxString& text);
    void ShowError(unsigned int textId);
    void ShowError(const wxString& text);

    // The clipboard the right click copies to; tests put a stand-in here.
    CClipboard* m_pClipboard = &SystemClipboard();

    CDeviceListCtrl* m_listDevices = nullptr;
    wxButton* m_btnFind = nullptr;
    wxStaticText* m_staticHintLeft = nullptr;
    wxStaticText* m_staticHintRight = nullptr;
    std::uint16_t m_nSortColumn = 0;
    std::uint16_t m_nSortDescending = 0;
    bool m_bLayoutReady = false;

private:
    void OnSizeEvent(wxSizeEvent& event);
    // Moved to a display of another scale: the fonts have followed it, and
    // the controls sized in dialog units follow the fonts.
    void OnDpiChangedEvent(wxDPIChangedEvent& event);
    // Shrinks the parent frame until the view has the form's size; with
    // shrinkOnly false it grows it as well.
    void ResizeParentToFit(bool shrinkOnly);
    // Runs the search dialog, then lists one row per unit the store holds.
    void RunSearch();
    // Sizes the button and the hint lines for their texts: the template's
    // sizes, or more where a language needs it.
    void FitControlsToTexts();
    // The width a column needs for its heading.
    int HeadingWidth(const wxString& heading) const;

    CDataManage& m_store;
    // How much taller than the template the hint lines are (0 in English).
    int m_nHintGrowth = 0;

private:
    // Connects the list's clicks on rows and headers, and its keys, to the
    // handlers above.
    void BindListActions();
    // Enter opens the row with the keyboard focus, the context-menu key or
    // Shift+F10 copies its URL: the same as a left or right click on it.
    void OnRowKey(wxKeyEvent& event);
    long KeyboardRow() const;
    // Opens the clipboard (tried again while another program holds it),
    // empties it and puts `text` there; a failure shows its box and gives false.
    bool PutOnClipboard(const std::string& text);
    // The Find command starts the search once the event that asked for it has
    // been handled (see the constructor); one that is already on its way
    // makes a second ask do nothing.
    void QueueFind();
    bool m_bFindQueued = false;
    bool m_bSaveQueued = false;
};
