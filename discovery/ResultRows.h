// The rows of the device list, made from the store's records. The desktop list
// and the command-line finder both list these, so they always agree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "discovery/DataManage.h"
#include "discovery/Types.h"

namespace discovery {

struct ResultRow {
    std::string model;     // ModelName
    std::string mac;       // FormatMac
    std::string url;       // MakeLocalUrl, or empty when the unit has no page to open
    std::string firmware;  // FormatVersion
    std::uint32_t address = 0;
    DeviceKind kind = kKindNone;
};

// The model name of a listed kind, from the string table; empty for any other.
std::string ModelName(DeviceKind kind);

// TARVO-G20A units below firmware 1.37 serve no login page.
inline constexpr std::uint16_t kFirstG20AVersionWithPage = 0x0137;
bool HasLocalUrl(const DeviceInfo& info);

// The columns of a row, in the order both programs show them.
enum ResultColumn : int {
    kColumnModel = 0,
    kColumnMac = 1,
    kColumnUrl = 2,
    kColumnFirmware = 3,
};
inline constexpr int kResultColumns = 4;

// One text of a unit's row, exactly as MakeResultRows puts it there; empty for
// a kind that is not listed or a column that does not exist. The desktop list
// forms its texts with this when they are asked for, rather than keeping them.
std::string RowText(const DeviceInfo& info, int column);

// The first record of each MAC address, in record order: the units a list
// has a row for. Later records of a MAC change nothing; records of kind 2 are
// skipped.
std::vector<DeviceInfo> UnitRecords(const CDataManage& store);
std::vector<DeviceInfo> UnitRecords(std::span<const DeviceInfo> records);

// The row of one unit.
ResultRow MakeResultRow(const DeviceInfo& unit);

// One row per MAC address: MakeResultRow of each of UnitRecords.
std::vector<ResultRow> MakeResultRows(const CDataManage& store);
std::vector<ResultRow> MakeResultRows(std::span<const DeviceInfo> records);

}  // namespace discovery
