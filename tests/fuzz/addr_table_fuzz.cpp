// The interface table against a system table that answers from the fuzz input:
// any answer code, any reported size, row counts past the buffer, tables that
// change between the size query and the fetch.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "discovery/LocalAddrTable.h"
#include "platform/AddrTableSource.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using platform::AddrTableHeader;
using platform::AddrTableRow;

constexpr std::uint32_t kMaxReportedSize = 4096;
constexpr std::uint32_t kMaxRows = 40;

std::uint32_t ReadBigEndian(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

class FuzzAddrTable : public platform::IAddrTableSource {
public:
    explicit FuzzAddrTable(FuzzedDataProvider& in) : m_in(in) {
        const auto rows = in.ConsumeIntegralInRange<std::uint32_t>(0, kMaxRows);
        for (std::uint32_t i = 0; i < rows; ++i) {
            unsigned char row[sizeof(AddrTableRow)] = {};
            if (in.ConsumeBool()) {  // the loopback address, in network order
                const unsigned char loopback[4] = {127, 0, 0, 1};
                std::memcpy(row, loopback, sizeof loopback);
                in.ConsumeData(row + 4, sizeof row - 4);
            } else {
                in.ConsumeData(row, sizeof row);
            }
            m_rows.insert(m_rows.end(), row, row + sizeof row);
        }
        // The row count may claim more rows than the table holds.
        m_claimed = in.ConsumeBool() ? in.ConsumeIntegral<std::uint32_t>() : rows;
    }

    std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
        // A refused size query ends the enumeration: nothing is asked after it.
        FUZZ_CHECK(!queryRefused);
        ++calls;
        const std::uint32_t need =
            static_cast<std::uint32_t>(sizeof(AddrTableHeader) + m_rows.size());
        const auto how = m_in.ConsumeIntegral<std::uint8_t>() % 8;
        if (buffer == nullptr) {
            ++queries;
            // Mostly the truth, sometimes any size or any answer.
            std::uint32_t answer = platform::kAddrTableInsufficientBuffer;
            if (how == 5) {
                answer = m_in.ConsumeBool() ? platform::kAddrTableOk
                                            : m_in.ConsumeIntegral<std::uint32_t>();
            }
            *size =
                how == 6 ? m_in.ConsumeIntegralInRange<std::uint32_t>(0, kMaxReportedSize) : need;
            if (how == 7) {
                *size = 0;
            }
            lastReported = *size;
            queryRefused = answer != platform::kAddrTableInsufficientBuffer;
            return answer;
        }
        // A fetch comes only after a size query that asked for a buffer, with
        // exactly the buffer that query asked for.
        FUZZ_CHECK(lastReported > 0 && *size == lastReported);
        const std::uint32_t bufferSize = *size;
        if (how == 5) {
            return m_in.ConsumeIntegral<std::uint32_t>() | 1u;  // a failure
        }
        if (how == 6 || (how != 7 && bufferSize < need)) {
            *size = need + (how == 6 ? 12u : 0u);  // the table grew meanwhile
            return platform::kAddrTableInsufficientBuffer;
        }
        // Fill what fits; how == 7 writes into a buffer that may be too small, as a
        // system table might that shrank after the query.
        auto* out = static_cast<unsigned char*>(buffer);
        std::vector<unsigned char> table(sizeof(AddrTableHeader));
        std::memcpy(table.data(), &m_claimed, sizeof m_claimed);
        table.insert(table.end(), m_rows.begin(), m_rows.end());
        const std::size_t n = table.size() < bufferSize ? table.size() : bufferSize;
        std::memcpy(out, table.data(), n);
        if (m_in.ConsumeBool()) {
            *size = m_in.ConsumeIntegral<std::uint32_t>();  // any size back; only the answer counts
        }
        lastFetch.assign(out, out + bufferSize);  // also proves the whole buffer is there
        return platform::kAddrTableOk;
    }

    int calls = 0;
    int queries = 0;
    bool queryRefused = false;
    std::uint32_t lastReported = 0;
    std::vector<unsigned char> lastFetch;

private:
    FuzzedDataProvider& m_in;
    std::vector<unsigned char> m_rows;
    std::uint32_t m_claimed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    FuzzAddrTable source(in);
    CLocalAddrTable table(source);
    std::int32_t count = -1;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);

    FUZZ_CHECK(entries != nullptr);
    FUZZ_CHECK(entries == table.GetEntries() && count == table.GetCount());
    FUZZ_CHECK(count >= 0);
    FUZZ_CHECK(source.queries <= CLocalAddrTable::kTries);
    FUZZ_CHECK(source.calls <= 2 * CLocalAddrTable::kTries);

    // The last table fetched is the one used, when its rows fit in the buffer.
    std::uint32_t rows = 0;
    bool usable = false;
    const std::vector<unsigned char>& buf = source.lastFetch;
    if (!source.queryRefused && buf.size() >= sizeof(AddrTableHeader)) {
        std::memcpy(&rows, buf.data(), sizeof rows);
        usable = rows > 0 && rows <= (buf.size() - sizeof(AddrTableHeader)) / sizeof(AddrTableRow);
    }
    if (!usable) {
        FUZZ_CHECK(count == 0);
        FUZZ_CHECK(entries[0].address == 0 && entries[0].mask == 0 && entries[0].index == 0);
        return 0;
    }
    FUZZ_CHECK(static_cast<std::uint32_t>(count) <= rows);
    std::int32_t next = 0;
    for (std::uint32_t i = 0; i < rows; ++i) {
        const unsigned char* row = buf.data() + sizeof(AddrTableHeader) + i * sizeof(AddrTableRow);
        const std::uint32_t address = ReadBigEndian(row);
        if (address == CLocalAddrTable::kLoopback) {
            continue;
        }
        FUZZ_CHECK(next < count);
        std::uint32_t index = 0;
        std::memcpy(&index, row + 4, sizeof index);
        FUZZ_CHECK(entries[next].address == address);
        FUZZ_CHECK(entries[next].index == index);
        FUZZ_CHECK(entries[next].mask == ReadBigEndian(row + 8));
        ++next;
    }
    FUZZ_CHECK(next == count);
    for (std::int32_t i = 0; i < count; ++i) {
        FUZZ_CHECK(entries[i].address != CLocalAddrTable::kLoopback);
    }
    return 0;
}
