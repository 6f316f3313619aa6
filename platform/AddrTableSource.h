// The machine's table of local IPv4 addresses, answered in the shape the
// interface table expects: a size query, then a fetch into a caller's buffer.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr std::uint32_t kAddrTableOk = 0;
inline constexpr std::uint32_t kAddrTableInsufficientBuffer = 122;

// One row of the table. Address and mask are in network byte order; the index
// is a plain number.
struct AddrTableRow {
    std::uint32_t addr;
    std::uint32_t index;
    std::uint32_t mask;
};

// The table: a row count followed by that many rows.
struct AddrTableHeader {
    std::uint32_t numEntries;
};

inline constexpr std::uint32_t AddrTableBytes(std::uint32_t rows) {
    return static_cast<std::uint32_t>(sizeof(AddrTableHeader) + rows * sizeof(AddrTableRow));
}

class IAddrTableSource {
public:
    virtual ~IAddrTableSource() = default;
    // With buffer null or *size too small: returns 122 and sets *size to the bytes
    // needed. With a buffer large enough: returns 0 and fills it. Anything else
    // is a failure.
    virtual std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) = 0;
};

// The system's own table, in the system's order.
IAddrTableSource& SystemAddrTable();

// The name of the interface with this index, as the system's tools show it;
// empty when there is none.
std::string InterfaceName(std::uint32_t index);

// The label of the local address (host order), where the system names single
// addresses (an alias such as "eth0:1"); empty when it has none of its own.
std::string AddressLabel(std::uint32_t address);

}  // namespace platform
