/*
 * Reduces device records to one per MAC and forms the texts of their rows. Both UnitRecords
 * overloads feed a UnitFilter, one from the store and one from a span, and RowsOf turns the result
 * into rows. MakeResultRow takes its texts from RowText, so a row built whole and a text asked for
 * singly agree.
 */
#include "discovery/ResultRows.h"

#include <unordered_set>

#include "discovery/DisplayText.h"
#include "res/Resources.h"

namespace discovery {

namespace {

// Two MAC texts are equal exactly when the 48 bits they show are equal, so the
// repeat test keys on those bits rather than on the text.
constexpr std::uint64_t kMacBits = 0xFFFFFFFFFFFFull;

// Collects the first listed record of each MAC in the order added. The set answers whether a MAC
// was seen, while the vector keeps the order that the set would lose.
class UnitFilter {
public:
    explicit UnitFilter(std::size_t records) {
        m_seen.reserve(records);
        m_units.reserve(records);
    }

    // The kind is tested before the insert, so an unlisted record does not claim its MAC and a
    // later listed one still gets in.
    void Add(const DeviceInfo& info) {
        if ((info.kind == kKindG20A || info.kind == kKind57L) &&
            m_seen.insert(info.mac & kMacBits).second) {
            m_units.push_back(info);
        }
    }

    // Moves the list out, so it is the last call on a filter.
    std::vector<DeviceInfo> Take() { return std::move(m_units); }

private:
    std::unordered_set<std::uint64_t> m_seen;
    std::vector<DeviceInfo> m_units;
};

std::vector<ResultRow> RowsOf(const std::vector<DeviceInfo>& units) {
    std::vector<ResultRow> rows;
    rows.reserve(units.size());
    for (const DeviceInfo& unit : units) {
        rows.push_back(MakeResultRow(unit));
    }
    return rows;
}

}  // namespace

std::string ModelName(DeviceKind kind) {
    switch (kind) {
        case kKindG20A:
            return res::LoadString(res::IDS_MODEL_G20A);
        case kKind57L:
            return res::LoadString(res::IDS_MODEL_57L);
        case kKindNone:
            break;
    }
    return {};
}

// The major version sits in the high byte, so a plain comparison orders versions: 0x0136 has no
// page, 0x0137 and 0x0200 do. The 57L kind has one at any version.
bool HasLocalUrl(const DeviceInfo& info) {
    return info.kind == kKind57L ||
           (info.kind == kKindG20A && info.version >= kFirstG20AVersionWithPage);
}

std::string RowText(const DeviceInfo& info, int column) {
    // Without this test an unlisted record would still show a MAC and a version.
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
    UnitFilter filter(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        // Declared inside the loop so that every record starts as kKindNone and nothing carries
        // over from the one before.
        DeviceInfo info;
        store.GetDevice(i, info);
        filter.Add(info);
    }
    return filter.Take();
}

std::vector<DeviceInfo> UnitRecords(std::span<const DeviceInfo> records) {
    UnitFilter filter(records.size());
    for (const DeviceInfo& info : records) {
        filter.Add(info);
    }
    return filter.Take();
}

ResultRow MakeResultRow(const DeviceInfo& unit) {
    ResultRow row;
    row.model = RowText(unit, kColumnModel);
    row.mac = RowText(unit, kColumnMac);
    row.url = RowText(unit, kColumnUrl);
    row.firmware = RowText(unit, kColumnFirmware);
    row.address = unit.address;
    row.kind = unit.kind;
    return row;
}

std::vector<ResultRow> MakeResultRows(const CDataManage& store) {
    return RowsOf(UnitRecords(store));
}

std::vector<ResultRow> MakeResultRows(std::span<const DeviceInfo> records) {
    return RowsOf(UnitRecords(records));
}

}  // namespace discovery
