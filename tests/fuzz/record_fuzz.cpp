// Record texts of any length and content, decoded as the store reads them back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "discovery/DataManage.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

constexpr std::uint16_t kUntouched = 0xBEEF;

bool AllDigits(const std::string& record) {
    for (std::size_t i = 1; i < record.size(); ++i) {
        if (record[i] < '0' || record[i] > '?') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string record(reinterpret_cast<const char*>(data), size);

    DeviceInfo out;
    out.kind = kKindG20A;
    out.mac = 1;
    out.address = 1;
    out.version = kUntouched;
    CDataManage::DecodeRecord(record, out);

    const bool readable =
        record.size() == CDataManage::kRecordLength && (record[0] == 'A' || record[0] == 'L');
    if (!readable) {
        FUZZ_CHECK(out.kind == kKindNone && out.mac == 0 && out.address == 0);
        FUZZ_CHECK(out.version == kUntouched);
        return 0;
    }
    FUZZ_CHECK(out.kind == (record[0] == 'A' ? kKindG20A : kKind57L));
    if (!AllDigits(record)) {
        return 0;
    }
    // Every text AddDevice can write decodes to a device that encodes back to it,
    // and the store hands that device out again.
    FUZZ_CHECK(out.mac <= 0xFFFFFFFFFFFFull);
    FUZZ_CHECK(CDataManage::EncodeRecord(out) == record);

    CDataManage store;
    FUZZ_CHECK(store.AddDevice(out) == 0);
    FUZZ_CHECK(store.GetAt(0) == record);
    DeviceInfo back;
    back.version = kUntouched;
    store.GetDevice(0, back);
    FUZZ_CHECK(back.kind == out.kind && back.mac == out.mac && back.address == out.address &&
               back.version == out.version);
    return 0;
}
