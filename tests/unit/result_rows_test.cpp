/*
 * Checks how device records become the rows shown to the user. MakeResultRows is fed plain vectors
 * and a CDataManage store, and must drop records of no kind, keep the first record for a MAC and
 * preserve record order. Expected texts mostly come from the same formatting functions, so the
 * tests cover which record and URL are chosen rather than how texts are spelled. The last test
 * holds UnitRecords and RowText, which form texts on demand, to the same rows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "discovery/DataManage.h"
#include "discovery/DisplayText.h"
#include "discovery/ResultRows.h"

using discovery::MakeResultRows;
using discovery::ResultRow;

namespace {

DeviceInfo Unit(DeviceKind kind, std::uint64_t mac, std::uint32_t address, std::uint16_t version) {
    DeviceInfo d;
    d.kind = kind;
    d.mac = mac;
    d.address = address;
    d.version = version;
    return d;
}

const DeviceInfo kX = Unit(kKindG20A, 0x0012AB34CD56, 0xC0A80114, 0x0137);
const DeviceInfo kY = Unit(kKind57L, 0x00AABBCCDDEE, 0x0A000005, 0x0000);
const DeviceInfo kZ = Unit(kKind57L, 0x001122334455, 0xC0A80115, 0x0A05);

// Expects a URL without looking at the version, so d must be a unit that has a page: a 57L, or a
// G20A from version 0x0137 on, which kX just meets.
void ExpectRowOf(const ResultRow& row, const DeviceInfo& d) {
    EXPECT_EQ(row.model, d.kind == kKindG20A ? "TARVO-G20A" : "TARVO-57L");
    EXPECT_EQ(row.mac, discovery::FormatMac(d.mac));
    EXPECT_EQ(row.url, discovery::MakeLocalUrl(d.mac, d.address));
    EXPECT_EQ(row.firmware, discovery::FormatVersion(d.version));
    EXPECT_EQ(row.address, d.address);
    EXPECT_EQ(row.kind, d.kind);
}

}  // namespace

TEST(ResultRows, RepeatedMacKeepsTheFirstRecord) {
    // Kind, address and version all differ from kX, so only the MAC can mark this record as a
    // repeat.
    const DeviceInfo xAgain = Unit(kKind57L, kX.mac, 0x01020304, 0x0200);
    const std::vector<DeviceInfo> records = {kX, xAgain, kZ, kX};
    const auto rows = MakeResultRows(records);
    ASSERT_EQ(rows.size(), 2u);
    ExpectRowOf(rows[0], kX);
    ExpectRowOf(rows[1], kZ);
}

TEST(ResultRows, MacsEqualOnlyInTheirShownBitsAreOneRow) {
    // The top 16 bits lie outside a 48-bit MAC. Comparing all 64 bits would give two rows that
    // show the same MAC.
    const DeviceInfo high = Unit(kKind57L, 0xFFFF000000000000 | kZ.mac, 0x01020304, 0x0200);
    const auto rows = MakeResultRows(std::vector<DeviceInfo>{kZ, high});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, kZ.address);
}

TEST(ResultRows, UrlOnlyForUnitsWithAPage) {
    struct Case {
        DeviceKind kind;
        std::uint16_t version;
        bool url;
    };
    // The limit for a G20A is 0x0137, compared as a whole: 0x0200 passes although its low byte is
    // below 0x37, and 0x00FF fails although its low byte is above.
    const Case cases[] = {
        {kKindG20A, 0x0136, false}, {kKindG20A, 0x0137, true},  {kKindG20A, 0x0000, false},
        {kKindG20A, 0x0200, true},  {kKindG20A, 0x00FF, false}, {kKind57L, 0x0000, true},
        {kKind57L, 0x0136, true},
    };
    for (const Case& c : cases) {
        const DeviceInfo d = Unit(c.kind, 0x001122334455, 0xC0A80001, c.version);
        const auto rows = MakeResultRows(std::vector<DeviceInfo>{d});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].url, c.url ? discovery::MakeLocalUrl(d.mac, d.address) : "")
            << c.kind << " " << std::hex << c.version;
        EXPECT_EQ(rows[0].firmware, discovery::FormatVersion(c.version));
    }
}

TEST(ResultRows, FromTheStoreSkippingUnreadableRecords) {
    CDataManage store;
    EXPECT_TRUE(MakeResultRows(store).empty());

    store.AddDevice(kX);
    store.AddDevice(kY);
    store.AddDevice(kX);
    // The store yields kind 2 past its count; a direct record of kind 2 is skipped too.
    const std::vector<DeviceInfo> withNone = {Unit(kKindNone, 0, 0, 0x0137), kX, kY};
    for (const auto& rows : {MakeResultRows(store), MakeResultRows(withNone)}) {
        ASSERT_EQ(rows.size(), 2u);
        ExpectRowOf(rows[0], kX);
        ExpectRowOf(rows[1], kY);
    }
}

TEST(ResultRows, ManyRecordsKeepRecordOrder) {
    std::vector<DeviceInfo> records;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        // 7919 shares no factor with 1000, so i from 0 to 999 gives each MAC once in scrambled
        // order (offsets 0, 919, 838 and so on), and i + 1000 repeats the MAC of i. The address
        // holds i and so tells which record a row came from.
        records.push_back(Unit(i % 2 ? kKind57L : kKindG20A, 0x100000 + i * 7919 % 1000,
                               static_cast<std::uint32_t>(i), 0x0140));
    }
    const auto rows = MakeResultRows(records);
    ASSERT_EQ(rows.size(), 1000u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The first 1000 records hold every MAC once; rows follow them exactly.
        EXPECT_EQ(rows[i].address, i) << i;
    }
}

TEST(ResultRows, TextsFormedOnDemandAreTheRowsTexts) {
    // The desktop list keeps the records and forms each text when it is asked
    // for; it must show exactly what the rows hold.
    CDataManage store;
    // One below the version limit, so its URL text is empty and RowText has to agree.
    const DeviceInfo oldG20A = Unit(kKindG20A, 0x00801234ABCD, 0x0A000006, 0x0136);
    for (const DeviceInfo& d : {kX, kY, kX, oldG20A, kZ}) {
        store.AddDevice(d);
    }
    const std::vector<DeviceInfo> units = discovery::UnitRecords(store);
    const std::vector<ResultRow> rows = MakeResultRows(store);
    ASSERT_EQ(units.size(), rows.size());
    ASSERT_EQ(units.size(), 4u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(units[i].mac, (std::vector<DeviceInfo>{kX, kY, oldG20A, kZ})[i].mac);
        // The order of these four is the column order RowText has to follow.
        const std::string texts[] = {rows[i].model, rows[i].mac, rows[i].url, rows[i].firmware};
        for (int column = 0; column < discovery::kResultColumns; ++column) {
            EXPECT_EQ(discovery::RowText(units[i], column), texts[column]) << i << " " << column;
        }
    }
    // Nothing for a column that does not exist, or a record that is no unit.
    EXPECT_EQ(discovery::RowText(kX, -1), "");
    EXPECT_EQ(discovery::RowText(kX, discovery::kResultColumns), "");
    EXPECT_EQ(discovery::RowText(Unit(kKindNone, kX.mac, kX.address, kX.version), 1), "");
}
