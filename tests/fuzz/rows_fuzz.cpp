// Result rows from arbitrary records, read both from a list and from the store.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "discovery/DataManage.h"
#include "discovery/Datagram.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace discovery;

constexpr std::uint64_t kMacBits = 0xFFFFFFFFFFFFull;
constexpr std::size_t kMaxRecords = 200;

DeviceInfo ConsumeRecord(FuzzedDataProvider& in) {
    DeviceInfo d;
    // Mostly the two listed kinds and "no device", now and then any value at all.
    const auto kindByte = in.ConsumeIntegral<std::uint8_t>();
    d.kind = kindByte < 250 ? static_cast<DeviceKind>(kindByte % 3)
                            : static_cast<DeviceKind>(in.ConsumeIntegral<std::int32_t>());
    // A small MAC space makes repeats common; the full one reaches the high bits.
    if (in.ConsumeBool()) {
        d.mac = in.ConsumeIntegralInRange<std::uint64_t>(0, 7);
        d.mac |= in.ConsumeIntegralInRange<std::uint64_t>(0, 3) << 48;
    } else {
        d.mac = in.ConsumeIntegral<std::uint64_t>();
    }
    d.address = in.ConsumeIntegral<std::uint32_t>();
    d.version = in.ConsumeIntegral<std::uint16_t>();
    return d;
}

bool IsHexUpper(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void CheckRow(const ResultRow& row, const DeviceInfo& first) {
    FUZZ_CHECK(row.kind == first.kind);
    FUZZ_CHECK(row.model == (first.kind == kKindG20A ? "TARVO-G20A" : "TARVO-57L"));
    FUZZ_CHECK(row.address == first.address);

    FUZZ_CHECK(row.mac.size() == 12);
    std::uint64_t mac = 0;
    for (char c : row.mac) {
        FUZZ_CHECK(IsHexUpper(c));
        mac = mac << 4 | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    FUZZ_CHECK(mac == (first.mac & kMacBits));

    char version[8];
    std::snprintf(version, sizeof version, "%X.%02X", first.version >> 8, first.version & 0xFF);
    FUZZ_CHECK(row.firmware == version);

    const bool noPage = first.kind == kKindG20A && first.version < 0x0137;
    FUZZ_CHECK(row.url.empty() == noPage);
    if (noPage) {
        return;
    }
    const std::string head = "http://" + DottedQuad(first.address) + "/";
    const std::string tail = "/login?guid=ON";
    FUZZ_CHECK(row.url.size() == head.size() + kPathTokenLength + tail.size());
    FUZZ_CHECK(row.url.compare(0, head.size(), head) == 0);
    FUZZ_CHECK(row.url.compare(row.url.size() - tail.size(), tail.size(), tail) == 0);
    const std::string token = row.url.substr(head.size(), kPathTokenLength);
    for (char c : token) {
        FUZZ_CHECK(kPathAlphabet.find(c) != std::string_view::npos);
    }
    FUZZ_CHECK(token[0] >= 'a' && token[0] <= 'z');
    FUZZ_CHECK(token[2] >= '0' && token[2] <= '9');
    FUZZ_CHECK(ParseDottedQuad(DottedQuad(first.address)) == first.address);
}

void CheckRows(const std::vector<ResultRow>& rows, const std::vector<DeviceInfo>& records) {
    // The first record of each MAC, in record order, is what must be listed.
    std::unordered_map<std::uint64_t, std::size_t> firstOf;
    std::vector<const DeviceInfo*> expected;
    for (const DeviceInfo& d : records) {
        if (d.kind != kKindG20A && d.kind != kKind57L) {
            continue;
        }
        if (firstOf.emplace(d.mac & kMacBits, expected.size()).second) {
            expected.push_back(&d);
        }
    }
    FUZZ_CHECK(rows.size() == expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CheckRow(rows[i], *expected[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<DeviceInfo> records;
    while (in.remaining_bytes() > 0 && records.size() < kMaxRecords) {
        records.push_back(ConsumeRecord(in));
    }
    CheckRows(MakeResultRows(records), records);

    // Through the store: kinds without a letter are refused, the high MAC bits
    // are dropped, and the rows are the same as from the stored devices.
    CDataManage store;
    std::vector<DeviceInfo> stored;
    for (const DeviceInfo& d : records) {
        const int index = store.AddDevice(d);
        const bool listed = d.kind == kKindG20A || d.kind == kKind57L;
        FUZZ_CHECK((index >= 0) == listed);
        if (listed) {
            FUZZ_CHECK(index == static_cast<int>(stored.size()));
            DeviceInfo kept = d;
            kept.mac &= kMacBits;
            stored.push_back(kept);
        }
    }
    FUZZ_CHECK(store.GetDeviceCount() == static_cast<int>(stored.size()));
    CheckRows(MakeResultRows(store), stored);
    return 0;
}
