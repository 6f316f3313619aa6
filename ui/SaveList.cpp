// File > Save List As: the list's rows in a file, in the same forms as
// tarvo-find's --csv and --json, made by the same code.
#include <filesystem>
#include <string>
#include <vector>

#include <wx/filedlg.h>

#include "cli/FindOutput.h"
#include "cli/OutputFile.h"
#include "res/Resources.h"
#include "ui/TARVOlisterView.h"
#include "ui/Translate.h"

namespace {

// The file dialog's types, in the order of its filter list.
struct FileType {
    const char* name;
    const char* pattern;
    CTARVOlisterView::ListFileType type;
};
constexpr FileType kFileTypes[] = {
    {wxTRANSLATE("CSV files (*.csv)"), "*.csv", CTARVOlisterView::ListFileType::kCsv},
    {wxTRANSLATE("JSON files (*.json)"), "*.json", CTARVOlisterView::ListFileType::kJson},
};

constexpr const char* kDefaultName = "tarvo-units.csv";

}  // namespace

void CTARVOlisterView::OnSaveList() {
    // The dialog's modal loop starts from the main loop, for the reason
    // QueueFind gives.
    if (m_bSaveQueued || m_listDevices->GetRowCount() == 0) {
        return;
    }
    m_bSaveQueued = true;
    CallAfter([this] {
        m_bSaveQueued = false;
        if (m_listDevices->GetRowCount() == 0) {
            return;
        }
        wxString wildcard;
        for (const FileType& t : kFileTypes) {
            wildcard += (wildcard.empty() ? "" : "|") + ui::Tr(t.name) + "|" + t.pattern;
        }
        wxFileDialog dialog(this, ui::Tr(wxTRANSLATE("Save List As")), wxEmptyString, kDefaultName,
                            wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) {
            return;
        }
        const int index = dialog.GetFilterIndex();
        const bool known = index >= 0 && index < static_cast<int>(std::size(kFileTypes));
        SaveList(dialog.GetPath(), known ? kFileTypes[index].type : ListFileType::kCsv);
    });
}

bool CTARVOlisterView::SaveList(const wxString& path, ListFileType type) {
    std::vector<DeviceInfo> units;
    const long count = m_listDevices->GetRowCount();
    units.reserve(static_cast<std::size_t>(count));
    for (long row = 0; row < count; ++row) {
        units.push_back(m_listDevices->GetRowUnit(row));
    }
    const auto format =
        type == ListFileType::kJson ? findcli::OutputFormat::kJson : findcli::OutputFormat::kCsv;
    // The name as the system spells file names: UTF-16 on Windows, bytes
    // elsewhere.
#ifdef __WINDOWS__
    const std::filesystem::path file(path.wc_str());
#else
    const std::filesystem::path file(path.fn_str().data());
#endif
    std::string reason;
    const bool saved = findcli::ReplaceFile(
        file, [&](std::ostream& out) { findcli::WriteRows(out, units, format); }, reason);
    if (!saved) {
        ShowError(ui::TrRes(res::IDS_SAVE_FAILED) + "\r\n(" + wxString::FromUTF8(reason) + ")");
    }
    return saved;
}
