/*
 * Reads the system's address table through an injected source and keeps it as host-order entries.
 * Enumerate repeats TryOnce, which asks for the size, fetches the rows and copies them, until one
 * try succeeds or reports that retrying is pointless. If none succeeds, Fallback installs an empty
 * result.
 */
#include "discovery/LocalAddrTable.h"

#include <cstring>
#include <vector>

CLocalAddrTable::CLocalAddrTable(platform::IAddrTableSource& source) : m_source(source) {}

CLocalAddrTable::~CLocalAddrTable() = default;

std::uint32_t CLocalAddrTable::HostOrder(std::uint32_t v) {
    // Reading the bytes in memory order gives the same result on any machine: 192, 168, 1, 10
    // becomes 0xC0A8010A.
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

void CLocalAddrTable::Enumerate(std::int32_t& count, AddrEntry*& entries) {
    bool built = false;
    for (int attempt = 0; attempt < kTries && !built; ++attempt) {
        bool giveUp = false;
        built = TryOnce(giveUp);
        if (giveUp) {
            break;
        }
    }
    if (!built) {
        Fallback();
    }
    count = m_nCount;
    // Each call replaces the array, so a pointer from an earlier call is dead after this one.
    entries = m_pEntries.get();
}

bool CLocalAddrTable::TryOnce(bool& giveUp) {
    std::uint32_t size = 0;
    if (m_source.GetAddrTable(nullptr, &size) != platform::kAddrTableInsufficientBuffer) {
        giveUp = true;
        return false;
    }
    if (size == 0) {
        return false;
    }
    std::vector<unsigned char> buffer(size);
    // A separate copy, because the call may change it while the checks below need the allocated
    // size.
    std::uint32_t fetched = size;
    if (m_source.GetAddrTable(buffer.data(), &fetched) != platform::kAddrTableOk) {
        return false;
    }
    // Must precede the row check, whose subtraction would wrap for a smaller size.
    if (size < sizeof(platform::AddrTableHeader)) {
        return false;
    }
    platform::AddrTableHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    // A row count that runs past the buffer would read memory that is not the table.
    if (header.numEntries == 0 ||
        header.numEntries > (size - sizeof header) / sizeof(platform::AddrTableRow)) {
        return false;
    }
    m_nCount = static_cast<std::int32_t>(header.numEntries);
    m_pEntries = std::make_unique<AddrEntry[]>(header.numEntries);
    // Counts kept rows apart from i, so that skipped loopback rows leave no gaps. Three rows with
    // loopback second fill entries 0 and 1, and m_nCount drops to 2.
    std::int32_t stored = 0;
    for (std::uint32_t i = 0; i < header.numEntries; ++i) {
        platform::AddrTableRow row;
        std::memcpy(&row, buffer.data() + sizeof header + i * sizeof row, sizeof row);
        const std::uint32_t address = HostOrder(row.addr);
        if (address == kLoopback) {
            --m_nCount;
            continue;
        }
        m_pEntries[static_cast<std::size_t>(stored++)] =
            AddrEntry{address, HostOrder(row.mask), row.index};
    }
    return true;
}

void CLocalAddrTable::Fallback() {
    m_nCount = 0;
    m_pEntries = std::make_unique<AddrEntry[]>(1);
}
