// One search as the command-line finder runs it: the desktop program's search
// (target 33, bound 0, every local interface) and its budget of 28 ticks of
// 250 ms per interface, ended early when the worker ends or the user interrupts.
// Header-only, so the engine tests can drive it over real sockets with nothing
// but the core.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/DataManage.h"
#include "discovery/Datagram.h"
#include "discovery/LocalAddrTable.h"
#include "discovery/Reply.h"
#include "discovery/ResultRows.h"
#include "platform/AddrTableSource.h"
#include "platform/Clock.h"
#include "platform/UdpSocket.h"

namespace findcli {

struct SearchProgress {
    std::int64_t ticks = 0;  // never above the limit
    std::int64_t tickLimit = 0;
    int records = 0;
};

// The shipped program uses the defaults; tests shorten the tick and move the ports.
struct SearchConfig {
    std::uint16_t localPort = discovery::kLocalPort;
    std::uint16_t unitPort = discovery::kUnitPort;
    int tickMs = 250;
    int ticksPerInterface = 28;
    int pollMs = 50;
    platform::IAddrTableSource* addrSource = nullptr;     // the system's table when null
    std::function<bool()> interrupted;                    // polled; true ends the search
    std::function<void(const SearchProgress&)> progress;  // once per tick
    // The quick search: every interface at once, ended by a quiet time or its
    // deadline instead of the desktop program's windows and budget.
    bool quick = false;
    QuickSearchTiming quickTiming;
};

enum class SearchEnd {
    kNotBound,  // the local port could not be bound; no search ran
    kWorkerEnded,
    kBudgetRanOut,
    kInterrupted,
    kQuickSearchEnded,
};

struct SearchOutcome {
    SearchEnd end = SearchEnd::kNotBound;
    bool addressInUse = false;  // why the bind failed, when it did
    std::string bindError;
    std::int32_t interfaces = 0;
    std::int64_t tickLimit = 0;
    int records = 0;
    bool limitReached = false;  // the store refused replies: it held CDataManage::kMaxRecords
    std::int64_t elapsedMs = 0;
    std::int64_t lastNewUnitMs = 0;  // when the last row's first record came, to the poll
    std::vector<discovery::ResultRow> rows;
};

// When the last new unit arrived: `seenAt[i]` is when record i was first seen.
inline std::int64_t LastNewUnitTime(const CDataManage& store,
                                    const std::vector<std::int64_t>& seenAt) {
    std::unordered_set<std::uint64_t> macs;
    std::int64_t last = 0;
    const int n = std::min(store.GetDeviceCount(), static_cast<int>(seenAt.size()));
    for (int i = 0; i < n; ++i) {
        DeviceInfo d;
        store.GetDevice(i, d);
        if (d.kind != kKindNone && macs.insert(d.mac).second) {
            last = seenAt[static_cast<std::size_t>(i)];
        }
    }
    return last;
}

inline SearchOutcome RunSearch(const SearchConfig& config) {
    SearchOutcome outcome;
    CDataManage store;
    CLocalAddrTable table(config.addrSource != nullptr ? *config.addrSource
                                                       : platform::SystemAddrTable());
    ReplyOptions options;
    options.localPort = config.localPort;
    options.unitPort = config.unitPort;
    // Declared after the table: the worker reads the table's entries until it ends.
    CReply reply(store, options);
    if (!reply.IsBound()) {
        // Read at once: the reason belongs to the failed bind on this thread.
        outcome.addressInUse = platform::LastErrorWasAddressInUse();
        outcome.bindError = platform::LastSocketErrorText();
        return outcome;
    }

    std::int32_t count = 0;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    outcome.interfaces = count;
    // Not cut to 16 bits: a machine with very many interfaces gets its whole budget.
    outcome.tickLimit = std::int64_t{config.ticksPerInterface} * std::max<std::int64_t>(count, 1);

    if (config.quick) {
        reply.StartQuickSearch(kTargetListed, 0, count, entries, config.quickTiming);
    } else {
        reply.StartSearch(kTargetListed, 0, count, entries);
    }
    const std::int64_t start = platform::SteadyMillis();
    std::int64_t reported = -1;
    // When each record count was first seen; the records are read after the stop.
    std::vector<std::int64_t> seenAt;
    auto noteRecords = [&] {
        const std::int64_t now = platform::SteadyMillis() - start;
        for (int n = store.GetDeviceCount(); static_cast<int>(seenAt.size()) < n;) {
            seenAt.push_back(now);
        }
    };
    for (;;) {
        noteRecords();
        if (!reply.IsRunning()) {
            outcome.end = config.quick ? SearchEnd::kQuickSearchEnded : SearchEnd::kWorkerEnded;
            break;
        }
        if (config.interrupted && config.interrupted()) {
            outcome.end = SearchEnd::kInterrupted;
            break;
        }
        const std::int64_t ticks = (platform::SteadyMillis() - start) / std::max(config.tickMs, 1);
        if (config.progress && ticks != reported) {
            reported = ticks;
            config.progress(SearchProgress{std::min(ticks, outcome.tickLimit), outcome.tickLimit,
                                           store.GetDeviceCount()});
        }
        if (!config.quick && ticks >= outcome.tickLimit) {
            // A unit that keeps answering keeps the worker's window open; the
            // budget ends the search all the same.
            outcome.end = SearchEnd::kBudgetRanOut;
            break;
        }
        platform::SleepMs(config.pollMs);
    }
    reply.StopSearch();
    noteRecords();
    outcome.elapsedMs = platform::SteadyMillis() - start;
    outcome.lastNewUnitMs = LastNewUnitTime(store, seenAt);
    outcome.records = store.GetDeviceCount();
    outcome.limitReached = store.LimitReached();
    outcome.rows = discovery::MakeResultRows(store);
    return outcome;
}

}  // namespace findcli
