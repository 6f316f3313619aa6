#include <gtest/gtest.h>

#include <vector>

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

// Real units repeat themselves: a switching loop repeats every broadcast, a
// faulty unit answers many times. 70 units answering 1,000 times each, then a
// unit elsewhere: the repeats fill the records the store keeps for them, and
// every unit is kept all the same.
TEST(DataManage, RepeatsNeverTurnANewUnitAway) {
    static_assert(CDataManage::kMaxRecords == 65536 && CDataManage::kMaxUnits == 65536);
    CDataManage store;
    int units = 0;
    for (int round = 0; round < 1000; ++round) {
        for (std::uint64_t mac = 1; mac <= 70; ++mac) {
            bool isNew = false;
            if (store.AddDevice(
                    Device(kKind57L, mac, 0x0AC90100u + static_cast<std::uint32_t>(mac)), &isNew) >=
                    0 &&
                isNew) {
                ++units;
            }
        }
    }
    EXPECT_EQ(units, 70);
    EXPECT_EQ(store.GetDeviceCount(), CDataManage::kMaxRecords);
    EXPECT_EQ(store.RepeatsDropped(), 70 * 1000 - CDataManage::kMaxRecords);

    bool isNew = false;
    const int index = store.AddDevice(Device(kKindG20A, 0xA0B1C2D3E4F5, 0x0AC90214), &isNew);
    EXPECT_EQ(index, CDataManage::kMaxRecords);
    EXPECT_TRUE(isNew);
    EXPECT_EQ(store.GetUnitCount(), 71);
    EXPECT_FALSE(store.UnitLimitReached());
    DeviceInfo last;
    store.GetDevice(index, last);
    EXPECT_EQ(last.mac, 0xA0B1C2D3E4F5u);
    // A repeat of it, too, is past the records kept for repeats.
    EXPECT_EQ(store.AddDevice(Device(kKindG20A, 0xA0B1C2D3E4F5, 0x0AC90214), &isNew), -1);
    EXPECT_FALSE(isNew);
}

// The limits themselves, at their real sizes: at most 1,024 units from one
// source address, at most 65,536 units in all; a new search starts afresh.
TEST(DataManage, UnitsAreBoundedInAllAndPerSource) {
    static_assert(CDataManage::kMaxUnitsPerSource == 1024);
    constexpr std::uint32_t kFlooder = 0x0AC90102;
    CDataManage store;
    std::uint64_t mac = 0x0C0000000000;
    for (int i = 0; i < CDataManage::kMaxUnitsPerSource; ++i) {
        ASSERT_GE(store.AddDevice(Device(kKind57L, mac++, kFlooder)), 0) << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(store.AddDevice(Device(kKind57L, mac++, kFlooder)), -1);
    }
    EXPECT_EQ(store.SourcesOverQuota(), std::vector<std::uint32_t>{kFlooder});
    // Its units already kept may still repeat, and other addresses still count.
    EXPECT_GE(store.AddDevice(Device(kKind57L, 0x0C0000000000, kFlooder)), 0);
    EXPECT_GE(store.AddDevice(Device(kKindG20A, 0x0012AB34CD56, 0x0AC90110)), 0);
    EXPECT_FALSE(store.UnitLimitReached());

    // Fill the rest of the units from sources within their quota.
    std::uint32_t source = 0x0ACA0000;
    int fromSource = 0;
    while (store.GetUnitCount() < CDataManage::kMaxUnits) {
        if (fromSource == CDataManage::kMaxUnitsPerSource) {
            ++source;
            fromSource = 0;
        }
        ASSERT_GE(store.AddDevice(Device(kKindG20A, mac++, source)), 0);
        ++fromSource;
    }
    EXPECT_FALSE(store.UnitLimitReached());
    EXPECT_EQ(store.AddDevice(Device(kKindG20A, mac++, 0x0ACB0001)), -1);
    EXPECT_TRUE(store.UnitLimitReached());
    EXPECT_EQ(store.SourcesOverQuota().size(), 1u);
    // Every record is a unit's first, so the store grew past kMaxRecords for them.
    EXPECT_EQ(store.GetDeviceCount(), CDataManage::kMaxUnits + 1);

    store.ClearDevices();
    EXPECT_FALSE(store.UnitLimitReached());
    EXPECT_TRUE(store.SourcesOverQuota().empty());
    EXPECT_EQ(store.GetUnitCount(), 0);
    EXPECT_EQ(store.AddDevice(Device(kKind57L, 0x0C0000000000, kFlooder)), 0);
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
