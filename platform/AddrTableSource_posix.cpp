/*
 * Answers IPv4 address queries from the list getifaddrs gives. The table turns the list's IPv4
 * entries into rows and copies a count and the rows out once the caller's buffer is large enough;
 * the label lookup walks a list of its own. Nothing is cached, so two calls may see different
 * addresses.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "platform/AddrTableSource.h"

namespace platform {

namespace {

class PosixAddrTable final : public IAddrTableSource {
public:
    std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
        if (size == nullptr) {
            return 87;  // invalid parameter
        }
        std::vector<AddrTableRow> rows;
        if (!ReadRows(rows)) {
            return 1;
        }
        std::uint32_t needed = AddrTableBytes(static_cast<std::uint32_t>(rows.size()));
        // Two rows need 4 + 2 * 12 = 28 bytes. Each call reads the list anew, so a table that grew
        // since the size query gives 122 again, with the new size.
        if (buffer == nullptr || *size < needed) {
            *size = needed;
            return kAddrTableInsufficientBuffer;
        }
        AddrTableHeader header{static_cast<std::uint32_t>(rows.size())};
        auto* out = static_cast<unsigned char*>(buffer);
        std::memcpy(out, &header, sizeof header);
        if (!rows.empty()) {
            std::memcpy(out + sizeof header, rows.data(), rows.size() * sizeof(AddrTableRow));
        }
        return kAddrTableOk;
    }

private:
    static bool ReadRows(std::vector<AddrTableRow>& rows) {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) {
            return false;
        }
        for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
            // An entry may carry no address at all, so the null test must come before the family
            // is read.
            if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
                continue;
            }
            AddrTableRow row{};
            row.addr = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
            // With no netmask the address counts as a /32; all ones reads the same in either byte
            // order.
            row.mask = it->ifa_netmask != nullptr
                           ? reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr
                           : 0xFFFFFFFFu;
            row.index = ::if_nametoindex(it->ifa_name);
            rows.push_back(row);
        }
        ::freeifaddrs(list);
        return true;
    }
};

}  // namespace

IAddrTableSource& SystemAddrTable() {
    static PosixAddrTable table;
    return table;
}

std::string InterfaceName(std::uint32_t index) {
    char name[IF_NAMESIZE] = {};
    // if_nametoindex gives 0 when it fails, so such a row gets an empty name.
    if (index == 0 || ::if_indextoname(index, name) == nullptr) {
        return {};
    }
    return name;
}

std::string AddressLabel(std::uint32_t address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    std::string label;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET &&
            ntohl(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr) == address) {
            // An address without a label of its own carries the interface's name.
            label = it->ifa_name;
            break;
        }
    }
    ::freeifaddrs(list);
    return label;
}

}  // namespace platform
