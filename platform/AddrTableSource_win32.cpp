// Windows' own order: the socket header before the others.
#include <winsock2.h>

#include <iphlpapi.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/AddrTableSource.h"
#include "platform/WideText_win32.h"

namespace platform {

namespace {

// IP Helper's table, repacked into our own row shape: the system's rows carry
// more fields than the interface table reads.
class WindowsAddrTable final : public IAddrTableSource {
public:
    std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
        if (size == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        ULONG systemSize = 0;
        DWORD rc = ::GetIpAddrTable(nullptr, &systemSize, FALSE);
        if (rc != ERROR_INSUFFICIENT_BUFFER) {
            return rc;
        }
        std::vector<unsigned char> system(systemSize);
        rc =
            ::GetIpAddrTable(reinterpret_cast<PMIB_IPADDRTABLE>(system.data()), &systemSize, FALSE);
        if (rc != NO_ERROR) {
            // Includes a second 122 when the table grew between the two calls.
            return rc;
        }
        const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(system.data());
        const std::uint32_t needed = AddrTableBytes(table->dwNumEntries);
        if (buffer == nullptr || *size < needed) {
            *size = needed;
            return kAddrTableInsufficientBuffer;
        }
        AddrTableHeader header{table->dwNumEntries};
        auto* out = static_cast<unsigned char*>(buffer);
        std::memcpy(out, &header, sizeof header);
        out += sizeof header;
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_IPADDRROW& r = table->table[i];
            const AddrTableRow row{r.dwAddr, r.dwIndex, r.dwMask};
            std::memcpy(out, &row, sizeof row);
            out += sizeof row;
        }
        return kAddrTableOk;
    }
};

}  // namespace

IAddrTableSource& SystemAddrTable() {
    static WindowsAddrTable table;
    return table;
}

// The adapter's friendly name ("Ethernet", "Wi-Fi"), as the network settings
// show it, in UTF-8.
std::string InterfaceName(std::uint32_t index) {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = ::GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
            nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) {
        return {};
    }
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
         a = a->Next) {
        if (a->IfIndex != index || a->FriendlyName == nullptr) {
            continue;
        }
        return Utf8FromWide(a->FriendlyName);
    }
    return {};
}

// Windows names adapters, not single addresses.
std::string AddressLabel(std::uint32_t) {
    return {};
}

}  // namespace platform
