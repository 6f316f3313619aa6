// Runs one search the way the desktop program does (every local interface,
// target 33, the real ports and timing) and prints the records it stored,
// one per line: kind, MAC, address, version. The last line gives the time taken.
#include <cinttypes>
#include <cstdio>

#include "discovery/LocalAddrTable.h"
#include "discovery/Reply.h"
#include "platform/Clock.h"

int main() {
    CDataManage store;
    CLocalAddrTable table;
    std::int32_t count = 0;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    for (std::int32_t i = 0; i < count; ++i) {
        std::printf("interface %s/%s\n", discovery::DottedQuad(entries[i].address).c_str(),
                    discovery::DottedQuad(entries[i].mask).c_str());
    }
    CReply reply(store);
    if (!reply.IsBound()) {
        std::fprintf(stderr, "search_probe: cannot bind UDP port %u\n", discovery::kLocalPort);
        return 3;
    }
    const std::int64_t t0 = platform::SteadyMillis();
    reply.StartSearch(kTargetListed, 0, count, entries);
    while (reply.IsRunning()) {
        platform::SleepMs(20);
    }
    const std::int64_t elapsed = platform::SteadyMillis() - t0;
    reply.StopSearch();
    for (int i = 0; i < store.GetDeviceCount(); ++i) {
        DeviceInfo d;
        store.GetDevice(i, d);
        std::printf("record %d %012" PRIX64 " %s 0x%04X\n", static_cast<int>(d.kind), d.mac,
                    discovery::DottedQuad(d.address).c_str(), static_cast<unsigned>(d.version));
    }
    std::printf("elapsed_ms %lld\n", static_cast<long long>(elapsed));
    return 0;
}
