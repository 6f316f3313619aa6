/*
 * Turns finder rows and watch events into text: an aligned table, indented JSON, CSV, single JSON
 * lines and signed event lines. Both WriteRows overloads wrap their list in a callback that yields
 * row i, and Write picks the writer that pulls rows through it one at a time. The JSON forms share
 * one row-to-object function, so their keys and key order agree. Nothing is kept between calls.
 */
#include "cli/FindOutput.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "discovery/Datagram.h"
#include "discovery/DisplayText.h"

namespace findcli {

namespace {

using discovery::ResultRow;

constexpr std::size_t kColumns = 4;
// The order must match Cells and the brace lists in WriteTable, which pair text with columns by
// position alone. The IP address has no column of its own here; JSON and CSV carry it.
constexpr std::array<const char*, kColumns> kHeadings = {"Model", "MAC address", "Local URL",
                                                         "Firmware Ver."};
constexpr const char* kColumnGap = "  ";

// The pointers refer into `row`, so the row must outlive the returned array.
std::array<const std::string*, kColumns> Cells(const ResultRow& row) {
    return {&row.model, &row.mac, &row.url, &row.firmware};
}

// Every width must be at least its cell's size in bytes: the padding is an unsigned subtraction,
// which would wrap round to a huge count otherwise.
void WriteLine(std::ostream& out, const std::array<std::string_view, kColumns>& cells,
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
    line += '\n';
    out << line;
}

// Quotes a field only when it holds a character that CSV gives a meaning.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (char ch : value) {
        // A quote inside a quoted field is doubled: a"b comes out as "a""b".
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
    // FormatEventJson copies these keys beside its own, so a key named event, time or before would
    // clash there.
    return {
        {"model", row.model},
        {"mac", row.mac},
        {"ip", discovery::DottedQuad(row.address)},
        {"url", row.url},
        {"firmware", row.firmware},
    };
}

// Row `i` of a list, made when it is asked for.
template <typename RowAt>
void WriteTable(std::ostream& out, std::size_t count, const RowAt& rowAt) {
    if (count == 0) {
        return;
    }
    // Starting from the heading lengths keeps each column at least as wide as its heading. With
    // "Model" (5) and a longest model of 9 characters the width is 9, and the heading gets 4
    // spaces of padding before the gap.
    std::array<std::size_t, kColumns> widths{};
    for (std::size_t c = 0; c < kColumns; ++c) {
        widths[c] = std::char_traits<char>::length(kHeadings[c]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const ResultRow row = rowAt(i);
        const auto cells = Cells(row);
        for (std::size_t c = 0; c < kColumns; ++c) {
            widths[c] = std::max(widths[c], cells[c]->size());
        }
    }
    WriteLine(out, {kHeadings[0], kHeadings[1], kHeadings[2], kHeadings[3]}, widths);
    // The second pass must yield the same texts as the first, or a cell could exceed the width
    // measured for it.
    for (std::size_t i = 0; i < count; ++i) {
        const ResultRow row = rowAt(i);
        WriteLine(out, {row.model, row.mac, row.url, row.firmware}, widths);
    }
}

// The same bytes as the whole array's dump(2): each object indented one step.
template <typename RowAt>
void WriteJson(std::ostream& out, std::size_t count, const RowAt& rowAt) {
    out << '[';
    for (std::size_t i = 0; i < count; ++i) {
        std::string object = "  " + RowObject(rowAt(i)).dump(2);
        // dump() escapes line breaks inside strings, so each newline found here is layout. The
        // search resumes just after the newline, and the inserted spaces contain none, so no line
        // is indented twice.
        for (std::size_t nl = object.find('\n'); nl != std::string::npos;
             nl = object.find('\n', nl + 1)) {
            object.insert(nl + 1, "  ");
        }
        out << (i == 0 ? "\n" : ",\n") << object;
    }
    // With no rows this gives "[]" on one line.
    out << (count > 0 ? "\n]\n" : "]\n");
}

// The header line is written even for no rows, and the fields below must follow its order.
template <typename RowAt>
void WriteCsv(std::ostream& out, std::size_t count, const RowAt& rowAt) {
    out << "model,mac,ip,url,firmware\n";
    for (std::size_t i = 0; i < count; ++i) {
        const ResultRow row = rowAt(i);
        out << CsvField(row.model) + ',' + CsvField(row.mac) + ',' +
                   CsvField(discovery::DottedQuad(row.address)) + ',' + CsvField(row.url) + ',' +
                   CsvField(row.firmware) + '\n';
    }
}

template <typename RowAt>
void Write(std::ostream& out, std::size_t count, const RowAt& rowAt, OutputFormat format) {
    switch (format) {
        case OutputFormat::kJson:
            WriteJson(out, count, rowAt);
            return;
        case OutputFormat::kCsv:
            WriteCsv(out, count, rowAt);
            return;
        case OutputFormat::kTable:
            break;
    }
    // The table sits after the switch, so a value outside the enumeration falls back to it too.
    WriteTable(out, count, rowAt);
}

// Each event's sign in the table form and its name in JSON, in the order of WatchEventKind.
struct EventWords {
    const char* sign;
    const char* name;
};
constexpr EventWords kEventWords[] = {{"+", "appeared"}, {"~", "changed"}, {"-", "gone"}};

// Indexes the table by the enumerator's value without a range check, so a new kind needs an entry
// at the same position.
const EventWords& WordsOf(WatchEventKind kind) {
    return kEventWords[static_cast<std::size_t>(kind)];
}

}  // namespace

void WriteRows(std::ostream& out, std::span<const DeviceInfo> units, OutputFormat format) {
    // Each call builds the row afresh, so the table form converts every unit twice in exchange for
    // not storing the rows.
    Write(
        out, units.size(), [units](std::size_t i) { return discovery::MakeResultRow(units[i]); },
        format);
}

void WriteRows(std::ostream& out, std::span<const ResultRow> rows, OutputFormat format) {
    // The explicit return type hands back a reference; without it the lambda would return a copy.
    Write(
        out, rows.size(), [rows](std::size_t i) -> const ResultRow& { return rows[i]; }, format);
}

std::string FormatJsonLine(const ResultRow& row) {
    return RowObject(row).dump() + "\n";
}

std::string FormatStreamEnd(std::size_t units) {
    nlohmann::ordered_json end = {{"done", true}, {"units", units}};
    return end.dump() + "\n";
}

// Compares only kind, address and version; units that differ in MAC address alone give an empty
// text.
std::string DescribeChange(const DeviceInfo& before, const DeviceInfo& now) {
    std::string text;
    const auto add = [&text](const char* what, const std::string& was, const std::string& is) {
        text += (text.empty() ? "" : ", ") + std::string(what) + ' ' + was + " -> " + is;
    };
    if (before.kind != now.kind) {
        add("model", discovery::ModelName(before.kind), discovery::ModelName(now.kind));
    }
    if (before.address != now.address) {
        add("ip", discovery::DottedQuad(before.address), discovery::DottedQuad(now.address));
    }
    if (before.version != now.version) {
        add("firmware", discovery::FormatVersion(before.version),
            discovery::FormatVersion(now.version));
    }
    return text;
}

std::string FormatEventLine(const WatchEvent& event) {
    const ResultRow row = discovery::MakeResultRow(event.unit);
    std::string line = std::string(WordsOf(event.kind).sign) + ' ' + row.model + ' ' + row.mac +
                       ' ' + discovery::DottedQuad(row.address) + ' ' +
                       (row.url.empty() ? "-" : row.url) + ' ' + row.firmware;
    if (event.kind == WatchEventKind::kChanged) {
        line += " (" + DescribeChange(event.before, event.unit) + ')';
    }
    return line + '\n';
}

std::string FormatEventJson(const WatchEvent& event, std::int64_t unixMs) {
    nlohmann::ordered_json line = {{"event", WordsOf(event.kind).name},
                                   {"time", Rfc3339Utc(unixMs)}};
    // A named object is needed because items() only refers to it; a temporary would be gone before
    // the loop read it.
    const nlohmann::ordered_json unit = RowObject(discovery::MakeResultRow(event.unit));
    for (const auto& item : unit.items()) {
        line[item.key()] = item.value();
    }
    if (event.kind == WatchEventKind::kChanged) {
        line["before"] = RowObject(discovery::MakeResultRow(event.before));
    }
    return line.dump() + "\n";
}

std::string Rfc3339Utc(std::int64_t unixMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(unixMs)};
    // floor rounds towards the past, unlike a plain cast, so the time of day is not negative
    // before 1970: -1 ms becomes 1969-12-31T23:59:59.999Z.
    const sys_days day = floor<days>(t);
    const year_month_day date(day);
    const hh_mm_ss<milliseconds> time(t - day);
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace findcli
