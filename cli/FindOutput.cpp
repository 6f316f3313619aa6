#include "cli/FindOutput.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "discovery/Datagram.h"

namespace findcli {

namespace {

using discovery::ResultRow;

constexpr std::size_t kColumns = 4;
constexpr std::array<const char*, kColumns> kHeadings = {"Model", "MAC address", "Local URL",
                                                         "Firmware Ver."};
constexpr const char* kColumnGap = "  ";

std::array<const std::string*, kColumns> Cells(const ResultRow& row) {
    return {&row.model, &row.mac, &row.url, &row.firmware};
}

void AppendLine(std::string& out, const std::array<std::string_view, kColumns>& cells,
                const std::array<std::size_t, kColumns>& widths) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
        if (c > 0) {
            line += kColumnGap;
        }
        line += cells[c];
        line.append(widths[c] - cells[c].size(), ' ');
    }
    // Padding after the last text is noise to anyone who copies the output.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
}

// Quotes a field only when it holds a character that CSV gives a meaning.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (char ch : value) {
        if (ch == '"') {
            quoted += '"';
        }
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

// ordered_json keeps the keys in the order a reader expects them.
nlohmann::ordered_json RowObject(const ResultRow& row) {
    return {
        {"model", row.model},
        {"mac", row.mac},
        {"ip", discovery::DottedQuad(row.address)},
        {"url", row.url},
        {"firmware", row.firmware},
    };
}

}  // namespace

std::string FormatTable(const std::vector<ResultRow>& rows) {
    if (rows.empty()) {
        return {};
    }
    std::array<std::size_t, kColumns> widths{};
    for (std::size_t c = 0; c < kColumns; ++c) {
        widths[c] = std::char_traits<char>::length(kHeadings[c]);
    }
    for (const ResultRow& row : rows) {
        const auto cells = Cells(row);
        for (std::size_t c = 0; c < kColumns; ++c) {
            widths[c] = std::max(widths[c], cells[c]->size());
        }
    }
    std::string out;
    AppendLine(out, {kHeadings[0], kHeadings[1], kHeadings[2], kHeadings[3]}, widths);
    for (const ResultRow& row : rows) {
        AppendLine(out, {row.model, row.mac, row.url, row.firmware}, widths);
    }
    return out;
}

std::string FormatJson(const std::vector<ResultRow>& rows) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ResultRow& row : rows) {
        array.push_back(RowObject(row));
    }
    return array.dump(2) + "\n";
}

std::string FormatJsonLine(const ResultRow& row) {
    return RowObject(row).dump() + "\n";
}

std::string FormatStreamEnd(std::size_t units) {
    nlohmann::ordered_json end = {{"done", true}, {"units", units}};
    return end.dump() + "\n";
}

std::string FormatCsv(const std::vector<ResultRow>& rows) {
    std::string out = "model,mac,ip,url,firmware\n";
    for (const ResultRow& row : rows) {
        out += CsvField(row.model) + ',' + CsvField(row.mac) + ',' +
               CsvField(discovery::DottedQuad(row.address)) + ',' + CsvField(row.url) + ',' +
               CsvField(row.firmware) + '\n';
    }
    return out;
}

std::string FormatRows(const std::vector<ResultRow>& rows, OutputFormat format) {
    switch (format) {
        case OutputFormat::kJson:
            return FormatJson(rows);
        case OutputFormat::kCsv:
            return FormatCsv(rows);
        case OutputFormat::kTable:
            break;
    }
    return FormatTable(rows);
}

}  // namespace findcli
