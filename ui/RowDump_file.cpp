#include "ui/RowDump.h"

#include <string>

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "ui/DeviceListCtrl.h"

namespace {

constexpr const char* kDumpRowsVariable = "TARVO_LISTER_DUMP_ROWS";

}  // namespace

void DumpRowsForTests(const CDeviceListCtrl& list) {
    wxString path;
    if (!wxGetEnv(kDumpRowsVariable, &path) || path.empty()) {
        return;
    }
    // Written beside the file and renamed over it, so that a reader never
    // sees half a list. A file that cannot be written is passed over quietly.
    wxLogNull quiet;
    const wxString partial = path + ".partial";
    wxFFile out(partial, "wb");
    bool written = out.IsOpened();
    // A line at a time: the whole list as one text would be several times the
    // size of the rows, and the flood tests measure the program's peak memory.
    for (long row = 0; written && row < list.GetRowCount(); ++row) {
        std::string line;
        list.AppendRowLineUtf8(row, line);
        line += '\n';
        written = out.Write(line.data(), line.size()) == line.size();
    }
    if (!written || !out.Close()) {
        return;
    }
    wxRenameFile(partial, path, true);
}
