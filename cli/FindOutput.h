// The finder's three ways of printing rows.
#pragma once

#include <string>
#include <vector>

#include "discovery/ResultRows.h"

namespace findcli {

enum class OutputFormat {
    kTable,
    kJson,
    kCsv,
};

// Aligned columns under the list's headings; nothing at all for no rows.
std::string FormatTable(const std::vector<discovery::ResultRow>& rows);
// One array of {model, mac, ip, url, firmware} objects, all strings.
std::string FormatJson(const std::vector<discovery::ResultRow>& rows);
// A header line, then one line per row.
std::string FormatCsv(const std::vector<discovery::ResultRow>& rows);

std::string FormatRows(const std::vector<discovery::ResultRow>& rows, OutputFormat format);

}  // namespace findcli
