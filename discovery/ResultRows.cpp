#include "discovery/ResultRows.h"

#include <unordered_set>

#include "discovery/DisplayText.h"
#include "res/Resources.h"

namespace discovery {

namespace {

// Two MAC texts are equal exactly when the 48 bits they show are equal, so the
// repeat test keys on those bits rather than on the text.
constexpr std::uint64_t kMacBits = 0xFFFFFFFFFFFFull;

class RowBuilder {
public:
    explicit RowBuilder(std::size_t records) {
        m_seen.reserve(records);
        m_rows.reserve(records);
    }

    void Add(const DeviceInfo& info) {
        if (info.kind != kKindG20A && info.kind != kKind57L) {
            return;
        }
        if (!m_seen.insert(info.mac & kMacBits).second) {
            return;
        }
        ResultRow row;
        row.model = ModelName(info.kind);
        row.mac = FormatMac(info.mac);
        if (HasLocalUrl(info)) {
            row.url = MakeLocalUrl(info.mac, info.address);
        }
        row.firmware = FormatVersion(info.version);
        row.address = info.address;
        row.kind = info.kind;
        m_rows.push_back(std::move(row));
    }

    std::vector<ResultRow> Take() { return std::move(m_rows); }

private:
    std::unordered_set<std::uint64_t> m_seen;
    std::vector<ResultRow> m_rows;
};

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

bool HasLocalUrl(const DeviceInfo& info) {
    return info.kind == kKind57L ||
           (info.kind == kKindG20A && info.version >= kFirstG20AVersionWithPage);
}

std::vector<ResultRow> MakeResultRows(const CDataManage& store) {
    const int count = store.GetDeviceCount();
    RowBuilder builder(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 0; i < count; ++i) {
        DeviceInfo info;
        store.GetDevice(i, info);
        builder.Add(info);
    }
    return builder.Take();
}

std::vector<ResultRow> MakeResultRows(std::span<const DeviceInfo> records) {
    RowBuilder builder(records.size());
    for (const DeviceInfo& info : records) {
        builder.Add(info);
    }
    return builder.Take();
}

}  // namespace discovery
