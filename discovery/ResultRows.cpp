#include "discovery/ResultRows.h"

#include <array>
#include <string_view>
#include <unordered_set>

#include "discovery/DisplayText.h"

namespace discovery {

namespace {

constexpr std::array<std::string_view, 2> kModelNames = {"TARVO-G20A", "TARVO-57L"};

// Two MAC texts are equal exactly when the 48 bits they show are equal, so the
// repeat test keys on those bits rather than on the text.
constexpr std::uint64_t kMacBits = 0xFFFFFFFFFFFFull;

// Admits the first record of each listed unit.
class UnitFilter {
public:
    explicit UnitFilter(std::size_t records) { m_seen.reserve(records); }

    bool Admit(const DeviceInfo& info) {
        if (info.kind != kKindG20A && info.kind != kKind57L) {
            return false;
        }
        return m_seen.insert(info.mac & kMacBits).second;
    }

private:
    std::unordered_set<std::uint64_t> m_seen;
};

ResultRow MakeRow(const DeviceInfo& info) {
    ResultRow row;
    row.model = RowText(info, kColumnModel);
    row.mac = RowText(info, kColumnMac);
    row.url = RowText(info, kColumnUrl);
    row.firmware = RowText(info, kColumnFirmware);
    row.address = info.address;
    row.kind = info.kind;
    return row;
}

}  // namespace

std::string_view ModelName(DeviceKind kind) {
    if (kind == kKindG20A || kind == kKind57L) {
        return kModelNames[static_cast<std::size_t>(kind)];
    }
    return {};
}

bool HasLocalUrl(const DeviceInfo& info) {
    return info.kind == kKind57L ||
           (info.kind == kKindG20A && info.version >= kFirstG20AVersionWithPage);
}

std::string RowText(const DeviceInfo& info, int column) {
    if (info.kind != kKindG20A && info.kind != kKind57L) {
        return {};
    }
    switch (column) {
        case kColumnModel:
            return std::string(ModelName(info.kind));
        case kColumnMac:
            return FormatMac(info.mac);
        case kColumnUrl:
            return HasLocalUrl(info) ? MakeLocalUrl(info.mac, info.address) : std::string();
        case kColumnFirmware:
            return FormatVersion(info.version);
        default:
            return {};
    }
}

std::vector<DeviceInfo> UnitRecords(const CDataManage& store) {
    const int count = store.GetDeviceCount();
    const std::size_t records = count > 0 ? static_cast<std::size_t>(count) : 0;
    UnitFilter filter(records);
    std::vector<DeviceInfo> units;
    units.reserve(records);
    for (int i = 0; i < count; ++i) {
        DeviceInfo info;
        store.GetDevice(i, info);
        if (filter.Admit(info)) {
            units.push_back(info);
        }
    }
    return units;
}

std::vector<ResultRow> MakeResultRows(const CDataManage& store) {
    const std::vector<DeviceInfo> units = UnitRecords(store);
    std::vector<ResultRow> rows;
    rows.reserve(units.size());
    for (const DeviceInfo& info : units) {
        rows.push_back(MakeRow(info));
    }
    return rows;
}

std::vector<ResultRow> MakeResultRows(std::span<const DeviceInfo> records) {
    UnitFilter filter(records.size());
    std::vector<ResultRow> rows;
    for (const DeviceInfo& info : records) {
        if (filter.Admit(info)) {
            rows.push_back(MakeRow(info));
        }
    }
    return rows;
}

}  // namespace discovery
