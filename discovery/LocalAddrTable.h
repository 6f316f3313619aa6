// The machine's local IPv4 interfaces, each with its mask and interface index,
// in the system's order with 127.0.0.1 left out.
#pragma once

#include <cstdint>
#include <memory>

#include "discovery/Types.h"
#include "platform/AddrTableSource.h"

class CLocalAddrTable {
public:
    static constexpr int kTries = 10;
    static constexpr std::uint32_t kLoopback = 0x7F000001;

    explicit CLocalAddrTable(platform::IAddrTableSource& source = platform::SystemAddrTable());
    ~CLocalAddrTable();
    CLocalAddrTable(const CLocalAddrTable&) = delete;
    CLocalAddrTable& operator=(const CLocalAddrTable&) = delete;

    // Fills the table and hands back the count and the first entry. The array is
    // never null and stays owned by this object; with no usable interface the
    // count is 0 and the array holds one all-zero entry.
    void Enumerate(std::int32_t& count, AddrEntry*& entries);

    std::int32_t GetCount() const { return m_nCount; }

    // A row's address or mask as the system gives it (network byte order) in
    // the table's own order, first octet most significant.
    static std::uint32_t HostOrder(std::uint32_t netOrder);
    const AddrEntry* GetEntries() const { return m_pEntries.get(); }

private:
    bool TryOnce(bool& giveUp);
    void Fallback();

    platform::IAddrTableSource& m_source;
    std::int32_t m_nCount = 0;
    std::unique_ptr<AddrEntry[]> m_pEntries;
};
