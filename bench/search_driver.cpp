// Runs the desktop program's search without its window: every local interface,
// target 33, the worker, and the progress dialog's budget of 28 ticks of 250 ms
// per interface, after which the search is stopped. Prints one JSON object:
// units listed, records, time until the last new unit, total time, CPU, memory.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli/FindSearch.h"
#include "discovery/LocalAddrTable.h"
#include "discovery/Reply.h"
#include "discovery/ResultRows.h"
#include "platform/Clock.h"

namespace {

constexpr int kTicksPerInterface = 28;
constexpr int kTickMs = 250;

long long CpuMillis() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000LL +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    // --budget-ms N replaces the dialog's budget (for quick trials only).
    long long budgetMs = -1;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--budget-ms") == 0) {
            budgetMs = std::atoll(argv[i + 1]);
        }
    }
    CDataManage store;
    CLocalAddrTable table;
    std::int32_t count = 0;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    if (budgetMs < 0) {
        budgetMs = static_cast<long long>(kTicksPerInterface) * kTickMs * (count > 0 ? count : 1);
    }
    CReply reply(store);
    if (!reply.IsBound()) {
        std::fprintf(stderr, "search_driver: cannot bind UDP port %u\n", discovery::kLocalPort);
        return 3;
    }
    const long long cpu0 = CpuMillis();
    const std::int64_t t0 = platform::SteadyMillis();
    // When each record count was first seen; records are read only after the stop.
    std::vector<std::int64_t> seenAt;
    reply.StartSearch(kTargetListed, 0, count, entries);
    for (;;) {
        const std::int64_t now = platform::SteadyMillis() - t0;
        const int n = store.GetDeviceCount();
        while (static_cast<int>(seenAt.size()) < n) {
            seenAt.push_back(now);
        }
        if (now >= budgetMs) {
            break;
        }
        platform::SleepMs(20);
    }
    reply.StopSearch();
    const std::int64_t total = platform::SteadyMillis() - t0;
    const int n = store.GetDeviceCount();
    while (static_cast<int>(seenAt.size()) < n) {
        seenAt.push_back(total);
    }
    // Units listed: the desktop program's rows, one per MAC.
    const std::size_t units = discovery::MakeResultRows(store).size();
    const std::int64_t lastNew = findcli::LastNewUnitTime(store, seenAt);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf(
        "{\"interfaces\": %d, \"units\": %zu, \"records\": %d, \"last_new_ms\": %lld, "
        "\"total_ms\": %lld, \"cpu_ms\": %lld, \"peak_kb\": %ld}\n",
        count, units, n, static_cast<long long>(lastNew), static_cast<long long>(total),
        CpuMillis() - cpu0, ru.ru_maxrss);
    return 0;
}
