// The finder's three ways of printing rows.
#pragma once

#include <cstddef>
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

// One row as one line of JSON with the keys of FormatJson, for a stream of
// rows printed as they come (NDJSON).
std::string FormatJsonLine(const discovery::ResultRow& row);
// The stream's last line, which no row can be taken for: {"done": true, "units": N}.
std::string FormatStreamEnd(std::size_t units);

std::string FormatRows(const std::vector<discovery::ResultRow>& rows, OutputFormat format);

}  // namespace findcli
