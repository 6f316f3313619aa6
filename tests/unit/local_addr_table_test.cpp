/*
 * Drives CLocalAddrTable with a scripted source, then once with the system's own. A source is
 * called with a null buffer to learn the size and, if that goes well, again with a buffer for the
 * rows; the fake counts the size queries, which gives the number of tries. Addresses and masks are
 * scripted in host order, handed over in network order and expected back in host order. The
 * Enumerate helper copies the outcome while the table object still exists.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "discovery/LocalAddrTable.h"

namespace {

// Puts the most significant byte first in memory on a machine of either byte order: 0xC0A8010A is
// stored as C0 A8 01 0A, which a little-endian machine reads back as 0x0A01A8C0.
std::uint32_t Net(std::uint32_t hostOrder) {
    const unsigned char b[4] = {
        static_cast<unsigned char>(hostOrder >> 24), static_cast<unsigned char>(hostOrder >> 16),
        static_cast<unsigned char>(hostOrder >> 8), static_cast<unsigned char>(hostOrder)};
    std::uint32_t v;
    std::memcpy(&v, b, 4);
    return v;
}

// The fields run address, index, mask, while AddrEntry is filled as address, mask, index, so the
// two brace lists in a test case are not interchangeable.
struct Row {
    std::uint32_t address, index, mask;  // host order
};

// Answers like the system table; each call can be scripted.
class FakeSource : public platform::IAddrTableSource {
public:
    std::vector<Row> rows;
    std::uint32_t sizeAnswer = platform::kAddrTableInsufficientBuffer;
    bool reportZeroSize = false;
    int fetchFailures = 0;  // fetches that answer 122 as if the table grew
    int sizeQueries = 0;

    std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
        const std::uint32_t needed =
            platform::AddrTableBytes(static_cast<std::uint32_t>(rows.size()));
        if (buffer == nullptr) {
            ++sizeQueries;
            *size = reportZeroSize ? 0 : needed;
            return sizeAnswer;
        }
        // Counts down per fetch, so after n failures the next fetch goes through. The size given
        // is larger than needed, as for a table that grew since the size query.
        if (fetchFailures > 0) {
            --fetchFailures;
            *size = needed + 12;
            return platform::kAddrTableInsufficientBuffer;
        }
        if (*size < needed) {
            *size = needed;
            return platform::kAddrTableInsufficientBuffer;
        }
        auto* out = static_cast<unsigned char*>(buffer);
        const std::uint32_t count = static_cast<std::uint32_t>(rows.size());
        // The table is a 4-byte row count in host order followed by the rows back to back; the
        // index is not converted, unlike address and mask.
        std::memcpy(out, &count, 4);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            platform::AddrTableRow r{Net(rows[i].address), rows[i].index, Net(rows[i].mask)};
            std::memcpy(out + 4 + i * sizeof r, &r, sizeof r);
        }
        return platform::kAddrTableOk;
    }
};

struct Result {
    std::int32_t count;
    std::vector<AddrEntry> entries;
};

Result Enumerate(FakeSource& source) {
    CLocalAddrTable table(source);
    std::int32_t count = -5;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    EXPECT_NE(entries, nullptr);
    EXPECT_EQ(count, table.GetCount());
    Result r{count, {}};
    // One entry is read even when count is 0, since the table must then still offer one, which the
    // fallback cases compare with zeros.
    for (std::int32_t i = 0; i < std::max(count, 1); ++i) {
        r.entries.push_back(entries[i]);
    }
    return r;
}

bool Same(const AddrEntry& a, const AddrEntry& b) {
    return a.address == b.address && a.mask == b.mask && a.index == b.index;
}

}  // namespace

TEST(LocalAddrTable, TablesInSystemOrderWithoutLoopback) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<AddrEntry> expected;
    };
    const Case cases[] = {
        {"loopback and one LAN",
         {{0x7F000001, 1, 0xFF000000}, {0xC0A8010A, 11, 0xFFFFFF00}},
         {{0xC0A8010A, 0xFFFFFF00, 11}}},
        {"only loopback", {{0x7F000001, 1, 0xFF000000}}, {}},
        {"other loopback and 0.0.0.0 stay",
         {{0x7F000002, 1, 0xFF000000}, {0, 7, 0}},
         {{0x7F000002, 0xFF000000, 1}, {0, 0, 7}}},
        {"two addresses on one adapter",
         {{0x0A000005, 3, 0xFF000000}, {0x7F000001, 1, 0xFF000000}, {0xC0A80001, 3, 0xFFFF0000}},
         {{0x0A000005, 0xFF000000, 3}, {0xC0A80001, 0xFFFF0000, 3}}},
    };
    for (const Case& c : cases) {
        FakeSource source;
        source.rows = c.rows;
        const Result r = Enumerate(source);
        ASSERT_EQ(r.count, static_cast<std::int32_t>(c.expected.size())) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_TRUE(Same(r.entries[i], c.expected[i])) << c.name << " entry " << i;
        }
    }
}

TEST(LocalAddrTable, FallbackCases) {
    struct Case {
        const char* name;
        std::uint32_t sizeAnswer;
        bool zeroSize;
        int fetchFailures;
        std::vector<Row> rows;
        int expectedSizeQueries;
    };
    // A try begins with a size query. Answer 50 ends the search at once; a size of 0, an empty
    // table and a fetch answering 122 lead to another try, up to ten in all.
    const Case cases[] = {
        {"size query fails: no second try", 50, false, 0, {{0x0A000005, 3, 0xFF000000}}, 1},
        {"size query answers 0 bytes", 122, true, 0, {{0x0A000005, 3, 0xFF000000}}, 10},
        {"ten empty tables", 122, false, 0, {}, 10},
        {"ten fetches that find the table grew", 122, false, 10, {{0x0A000005, 3, 0xFF000000}}, 10},
    };
    for (const Case& c : cases) {
        FakeSource source;
        source.rows = c.rows;
        source.sizeAnswer = c.sizeAnswer;
        source.reportZeroSize = c.zeroSize;
        source.fetchFailures = c.fetchFailures;
        const Result r = Enumerate(source);
        EXPECT_EQ(r.count, 0) << c.name;
        EXPECT_TRUE(Same(r.entries[0], AddrEntry{0, 0, 0})) << c.name;
        EXPECT_EQ(source.sizeQueries, c.expectedSizeQueries) << c.name;
    }
}

TEST(LocalAddrTable, RecoversWhenTheTableSettles) {
    FakeSource source;
    source.rows = {{0x0A000005, 3, 0xFF000000}};
    // Nine fetches fail and the tenth, on the last try allowed, succeeds.
    source.fetchFailures = 9;
    const Result r = Enumerate(source);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(source.sizeQueries, 10);
}

TEST(LocalAddrTable, RowCountPastTheBufferIsAFailedFetch) {
    // A table claiming more rows than its buffer holds must not be read past its end.
    class Lying : public platform::IAddrTableSource {
    public:
        std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
            if (buffer == nullptr) {
                *size = 4;
                return platform::kAddrTableInsufficientBuffer;
            }
            // The size query promised 4 bytes, room for the count and not one row, so 1000 rows
            // cannot be there.
            const std::uint32_t count = 1000;
            std::memcpy(buffer, &count, 4);
            return platform::kAddrTableOk;
        }
    } source;
    CLocalAddrTable table(source);
    std::int32_t count = -1;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    EXPECT_EQ(count, 0);
    ASSERT_NE(entries, nullptr);
}

TEST(LocalAddrTable, SystemTableHasNoPlainLoopback) {
    CLocalAddrTable table;
    std::int32_t count = -1;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    ASSERT_NE(entries, nullptr);
    ASSERT_GE(count, 0);
    for (std::int32_t i = 0; i < count; ++i) {
        EXPECT_NE(entries[i].address, CLocalAddrTable::kLoopback);
    }
}
