// One search as the command-line finder runs it: the desktop program's search
// (target 33, bound 0, every local interface) and its budget of 28 ticks of
// 250 ms per interface, ended early when the worker ends or the user interrupts.
// A caller may narrow the interfaces by name and add addresses of its own to
// send to; each counts as one more interface.
// Header-only, so the engine tests can drive it over real sockets with nothing
// but the core.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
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
    // Only the interfaces with these names; every one when empty, none when
    // empty and there are targets.
    std::vector<std::string> interfaces;
    // More places to send the request to: the address itself for a mask of all
    // ones, the directed broadcast of the subnet for a shorter one.
    std::vector<AddrEntry> targets;
    std::function<std::string(std::uint32_t)> interfaceName;  // the system's names when null
    // Each unit the moment its first reply is stored, on the search's worker thread.
    std::function<void(const discovery::ResultRow&)> newUnit;
};

enum class SearchEnd {
    kNotBound,          // the local port could not be bound; no search ran
    kUnknownInterface,  // an interface asked for is not there; no search ran
    kWorkerEnded,
    kBudgetRanOut,
    kInterrupted,
    kQuickSearchEnded,
};

struct SearchOutcome {
    SearchEnd end = SearchEnd::kNotBound;
    bool addressInUse = false;  // why the bind failed, when it did
    bool accessDenied = false;
    std::string bindError;
    std::string unknownInterface;             // the first name asked for that is not there
    std::vector<std::string> interfaceNames;  // the names there are, then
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

// The entries the search sends to: the table's, narrowed to the interfaces
// named in `config` and followed by its targets. False, with the names there
// are, when a name is not in the table.
inline bool ChooseDestinations(const SearchConfig& config, std::span<const AddrEntry> table,
                               std::vector<AddrEntry>& chosen, SearchOutcome& outcome) {
    const auto nameOf = [&config](std::uint32_t index) {
        return config.interfaceName ? config.interfaceName(index) : platform::InterfaceName(index);
    };
    chosen.clear();
    if (config.interfaces.empty()) {
        if (config.targets.empty()) {
            chosen.assign(table.begin(), table.end());
        }
    } else {
        std::vector<std::string> names;
        for (const AddrEntry& e : table) {
            names.push_back(nameOf(e.index));
        }
        for (const std::string& wanted : config.interfaces) {
            if (std::find(names.begin(), names.end(), wanted) == names.end()) {
                outcome.unknownInterface = wanted;
                for (const std::string& n : names) {
                    if (!n.empty() &&
                        std::find(outcome.interfaceNames.begin(), outcome.interfaceNames.end(),
                                  n) == outcome.interfaceNames.end()) {
                        outcome.interfaceNames.push_back(n);
                    }
                }
                return false;
            }
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (std::find(config.interfaces.begin(), config.interfaces.end(), names[i]) !=
                config.interfaces.end()) {
                chosen.push_back(table[i]);
            }
        }
    }
    chosen.insert(chosen.end(), config.targets.begin(), config.targets.end());
    return true;
}

inline SearchOutcome RunSearch(const SearchConfig& config) {
    SearchOutcome outcome;
    CDataManage store;
    CLocalAddrTable table(config.addrSource != nullptr ? *config.addrSource
                                                       : platform::SystemAddrTable());
    std::int32_t tableCount = 0;
    AddrEntry* tableEntries = nullptr;
    table.Enumerate(tableCount, tableEntries);
    std::vector<AddrEntry> destinations;
    if (!ChooseDestinations(
            config, std::span<const AddrEntry>(tableEntries, static_cast<std::size_t>(tableCount)),
            destinations, outcome)) {
        outcome.end = SearchEnd::kUnknownInterface;
        return outcome;
    }
    ReplyOptions options;
    options.localPort = config.localPort;
    options.unitPort = config.unitPort;
    if (config.newUnit) {
        options.onNewUnit = [&config](const DeviceInfo& info) {
            for (const discovery::ResultRow& row :
                 discovery::MakeResultRows(std::span<const DeviceInfo>(&info, 1))) {
                config.newUnit(row);
            }
        };
    }
    // Declared after the destinations: the worker reads them until it ends.
    CReply reply(store, options);
    if (!reply.IsBound()) {
        // Read at once: the reason belongs to the failed bind on this thread.
        outcome.addressInUse = platform::LastErrorWasAddressInUse();
        outcome.accessDenied = platform::LastErrorWasAccessDenied();
        outcome.bindError = platform::LastSocketErrorText();
        return outcome;
    }

    // Only a machine with no interface and no target chooses nothing; the
    // worker then sends to the limited broadcast, as it always has.
    const auto count = static_cast<std::int32_t>(destinations.size());
    if (destinations.empty()) {
        destinations.push_back(AddrEntry{});
    }
    const AddrEntry* entries = destinations.data();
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
        // The quick search's end is seen within 10 ms: its whole length is a
        // few tenths of a second.
        platform::SleepMs(config.quick ? std::min(config.pollMs, 10) : config.pollMs);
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
