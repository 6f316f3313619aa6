#include <gtest/gtest.h>

#include "discovery/DataManage.h"

namespace {

DeviceInfo Device(DeviceKind kind, std::uint64_t mac, std::uint32_t address = 0xC0A80114,
                  std::uint16_t version = 0x0137) {
    DeviceInfo d;
    d.kind = kind;
    d.mac = mac;
    d.address = address;
    d.version = version;
    return d;
}

}  // namespace

TEST(DataManage, NewStoreIsEmpty) {
    CDataManage store;
    EXPECT_EQ(store.GetDeviceCount(), 0);
    EXPECT_EQ(store.GetCapacity(), 32);
    EXPECT_EQ(store.GetSize(), 32);
    DeviceInfo out = Device(kKind57L, 5);
    store.GetDevice(0, out);
    EXPECT_EQ(out.kind, kKindNone);
    EXPECT_EQ(out.mac, 0u);
    EXPECT_EQ(out.address, 0u);
}

TEST(DataManage, RecordText) {
    struct Case {
        DeviceInfo info;
        const char* record;
    };
    const Case cases[] = {
        {Device(kKindG20A, 0x0012AB34CD56, 0xC0A80114, 0x0137), "A0012:;34<=56<0:801140137"},
        {Device(kKind57L, 0xFFFFFFFFFFFF, 0, 0), "L????????????000000000000"},
        // Bits above 47 are not recorded.
        {Device(kKind57L, 0xABCD000000000001, 0xFFFFFFFF, 0xFFFF), "L000000000001????????????"},
    };
    for (const Case& c : cases) {
        CDataManage store;
        ASSERT_EQ(store.AddDevice(c.info), 0);
        EXPECT_EQ(store.GetAt(0), c.record);
    }
}

TEST(DataManage, RoundTripClearsHighMacBits) {
    CDataManage store;
    const DeviceInfo in[] = {
        Device(kKindG20A, 0x0012AB34CD56, 0xC0A80114, 0x0137),
        Device(kKind57L, 0xFFFF123456789ABC, 0x0A000005, 0xFFFF),
        Device(kKindG20A, 0, 0, 0),
    };
    for (const DeviceInfo& d : in) {
        store.AddDevice(d);
    }
    for (int i = 0; i < 3; ++i) {
        DeviceInfo out;
        store.GetDevice(i, out);
        EXPECT_EQ(out.kind, in[i].kind);
        EXPECT_EQ(out.mac, in[i].mac & 0xFFFFFFFFFFFFu);
        EXPECT_EQ(out.address, in[i].address);
        EXPECT_EQ(out.version, in[i].version);
    }
}

TEST(DataManage, GrowsBySixteen) {
    CDataManage store;
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(store.AddDevice(Device(kKindG20A, static_cast<std::uint64_t>(i))), i);
    }
    EXPECT_EQ(store.GetSize(), 32);
    EXPECT_EQ(store.AddDevice(Device(kKindG20A, 32)), 32);
    EXPECT_EQ(store.GetSize(), 48);
    for (int i = 33; i < 48; ++i) {
        store.AddDevice(Device(kKindG20A, static_cast<std::uint64_t>(i)));
    }
    EXPECT_EQ(store.AddDevice(Device(kKindG20A, 48)), 48);
    EXPECT_EQ(store.GetSize(), 64);
    EXPECT_EQ(store.GetCapacity(), 64);
}

TEST(DataManage, ClearKeepsElementsButHidesThem) {
    CDataManage store;
    for (int i = 0; i < 40; ++i) {
        store.AddDevice(Device(kKind57L, 0xAA));
    }
    store.ClearDevices();
    EXPECT_EQ(store.GetDeviceCount(), 0);
    EXPECT_EQ(store.GetCapacity(), 48);
    EXPECT_EQ(store.GetAt(0).size(), 25u);
    DeviceInfo out;
    store.GetDevice(0, out);
    EXPECT_EQ(out.kind, kKindNone);
    EXPECT_EQ(store.AddDevice(Device(kKindG20A, 0xBB)), 0);
    store.GetDevice(0, out);
    EXPECT_EQ(out.kind, kKindG20A);
    EXPECT_EQ(out.mac, 0xBBu);
}

TEST(DataManage, OutOfRangeLeavesVersionUntouched) {
    CDataManage store;
    store.AddDevice(Device(kKindG20A, 1));
    for (int index : {-1, 1, 1000}) {
        DeviceInfo out = Device(kKind57L, 7, 7, 0x4242);
        store.GetDevice(index, out);
        EXPECT_EQ(out.kind, kKindNone) << index;
        EXPECT_EQ(out.mac, 0u);
        EXPECT_EQ(out.address, 0u);
        EXPECT_EQ(out.version, 0x4242) << index;
    }
}

TEST(DataManage, KindWithoutLetterIsRefused) {
    CDataManage store;
    EXPECT_EQ(store.AddDevice(Device(kKindNone, 1)), -1);
    EXPECT_EQ(store.GetDeviceCount(), 0);
}

TEST(DataManage, KeepsNoMoreThanTheLimit) {
    constexpr int kLimit = CDataManage::kMaxRecords;
    static_assert(kLimit == 65536);
    CDataManage store;
    for (int i = 0; i < kLimit - 1; ++i) {
        ASSERT_EQ(store.AddDevice(Device(kKindG20A, static_cast<std::uint64_t>(i))), i);
    }
    // The last place is taken like any other.
    EXPECT_EQ(store.AddDevice(Device(kKind57L, 0xFFFF)), kLimit - 1);
    EXPECT_FALSE(store.LimitReached());
    EXPECT_EQ(store.GetCapacity(), kLimit);

    // Beyond it nothing is stored, the array does not grow, and the store says so.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(store.AddDevice(Device(kKindG20A, 0xEEEE)), -1);
    }
    EXPECT_TRUE(store.LimitReached());
    EXPECT_EQ(store.GetDeviceCount(), kLimit);
    EXPECT_EQ(store.GetSize(), kLimit);
    DeviceInfo last;
    store.GetDevice(kLimit - 1, last);
    EXPECT_EQ(last.kind, kKind57L);
    EXPECT_EQ(last.mac, 0xFFFFu);

    // A new search starts with room and no refusal.
    store.ClearDevices();
    EXPECT_FALSE(store.LimitReached());
    EXPECT_EQ(store.AddDevice(Device(kKindG20A, 1)), 0);
    EXPECT_FALSE(store.LimitReached());
}

// Sanitizer runtimes abort on an impossible allocation instead of throwing.
// GCC names its sanitizers with macros, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVO_SANITIZED 1
#endif
#endif
#if !defined(TARVO_SANITIZED)
TEST(DataManageDeathTest, MemoryErrorEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CDataManage store;
    EXPECT_EXIT(store.SetCapacity(-1), ::testing::ExitedWithCode(1), "Memory error");
    EXPECT_EXIT(store.SetCapacity(0x7FFFFFFF), ::testing::ExitedWithCode(1), "Memory error");
}
#endif
