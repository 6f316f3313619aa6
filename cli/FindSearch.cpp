#include "cli/FindSearch.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "discovery/LocalAddrTable.h"
#include "platform/Clock.h"
#include "platform/UdpSocket.h"

namespace findcli {

namespace {

// The system's rows as they are, the loopback address among them, for naming
// an interface the search leaves out. Empty when the table cannot be read.
std::vector<AddrEntry> ReadRawTable(platform::IAddrTableSource& source) {
    std::uint32_t size = 0;
    if (source.GetAddrTable(nullptr, &size) != platform::kAddrTableInsufficientBuffer ||
        size < sizeof(platform::AddrTableHeader)) {
        return {};
    }
    std::vector<unsigned char> buffer(size);
    if (source.GetAddrTable(buffer.data(), &size) != platform::kAddrTableOk ||
        size > buffer.size()) {
        return {};
    }
    platform::AddrTableHeader header;
    std::memcpy(&header, buffer.data(), sizeof header);
    const std::size_t fits = (buffer.size() - sizeof header) / sizeof(platform::AddrTableRow);
    std::vector<AddrEntry> rows;
    for (std::size_t i = 0; i < std::min<std::size_t>(header.numEntries, fits); ++i) {
        platform::AddrTableRow row;
        std::memcpy(&row, buffer.data() + sizeof header + i * sizeof row, sizeof row);
        rows.push_back(AddrEntry{CLocalAddrTable::HostOrder(row.addr),
                                 CLocalAddrTable::HostOrder(row.mask), row.index});
    }
    return rows;
}

// The one address the interface table leaves out, so that a name that
// carries only it is never searched.
bool IsLoopbackAddress(std::uint32_t address) {
    return address == CLocalAddrTable::kLoopback;
}

// Where a target's requests go: a /31 has no broadcast address, so each of its
// two addresses is asked on its own.
void ExpandTarget(const AddrEntry& target, std::vector<AddrEntry>& out) {
    if (target.mask == 0xFFFFFFFEu) {
        const std::uint32_t base = target.address & target.mask;
        out.push_back(AddrEntry{base, 0xFFFFFFFFu, 0});
        out.push_back(AddrEntry{base | 1u, 0xFFFFFFFFu, 0});
        return;
    }
    out.push_back(target);
}

}  // namespace

std::int64_t LastNewUnitTime(const CDataManage& store, const std::vector<std::int64_t>& seenAt) {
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

bool ChooseDestinations(const SearchConfig& config, std::span<const AddrEntry> table,
                        std::span<const AddrEntry> rawTable, std::vector<AddrEntry>& chosen,
                        SearchOutcome& outcome, bool skipMissingNames) {
    const auto nameOf = [&config](std::uint32_t index) {
        return config.interfaceName ? config.interfaceName(index) : platform::InterfaceName(index);
    };
    const auto labelOf = [&config](std::uint32_t address) {
        return config.addressLabel ? config.addressLabel(address) : platform::AddressLabel(address);
    };
    chosen.clear();
    if (config.interfaces.empty()) {
        if (config.targets.empty()) {
            chosen.assign(table.begin(), table.end());
        }
    } else {
        // Each entry answers to its interface's name and to its address's label
        // (an alias such as eth0:1), when that differs.
        std::vector<std::vector<std::string>> names;
        for (const AddrEntry& e : table) {
            std::vector<std::string> own{nameOf(e.index)};
            std::string label = labelOf(e.address);
            if (!label.empty() && label != own.front()) {
                own.push_back(std::move(label));
            }
            names.push_back(std::move(own));
        }
        const auto answersTo = [](const std::vector<std::string>& own, const std::string& name) {
            return std::find(own.begin(), own.end(), name) != own.end();
        };
        for (const std::string& wanted : config.interfaces) {
            if (!skipMissingNames && std::none_of(names.begin(), names.end(), [&](const auto& own) {
                    return answersTo(own, wanted);
                })) {
                outcome.unknownInterface = wanted;
                outcome.unknownIsLoopback =
                    std::any_of(rawTable.begin(), rawTable.end(), [&](const AddrEntry& e) {
                        return IsLoopbackAddress(e.address) &&
                               (nameOf(e.index) == wanted || labelOf(e.address) == wanted);
                    });
                for (const auto& own : names) {
                    for (const std::string& n : own) {
                        if (!n.empty() &&
                            std::find(outcome.interfaceNames.begin(), outcome.interfaceNames.end(),
                                      n) == outcome.interfaceNames.end()) {
                            outcome.interfaceNames.push_back(n);
                        }
                    }
                }
                return false;
            }
        }
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (std::any_of(config.interfaces.begin(), config.interfaces.end(),
                            [&](const std::string& n) { return answersTo(names[i], n); })) {
                chosen.push_back(table[i]);
            }
        }
    }
    // Two addresses in one subnet, a target asked twice, or one whose requests
    // an interface already sends would ask the same units again and only
    // lengthen the search. (The desktop program keeps its pass per address.)
    for (const AddrEntry& target : config.targets) {
        ExpandTarget(target, chosen);
    }
    std::unordered_set<std::uint32_t> asked;
    std::erase_if(chosen, [&asked](const AddrEntry& e) {
        return !asked.insert(discovery::DirectedBroadcast(e)).second;
    });
    return true;
}

CFindSearch::CFindSearch(SearchConfig config) : m_config(std::move(config)) {
    const int maxUnits = m_config.maxUnits > 0 ? m_config.maxUnits : CDataManage::kMaxUnits;
    const int maxRecords = m_config.maxRecords > 0 ? m_config.maxRecords : CDataManage::kMaxRecords;
    const int perSource = m_config.maxUnitsPerSource > 0 ? m_config.maxUnitsPerSource
                                                         : CDataManage::kMaxUnitsPerSource;
    m_store.SetLimits(maxUnits, maxRecords, perSource);
}

CFindSearch::~CFindSearch() {
    // The worker reads the destinations and writes the store until it ends.
    if (m_reply) {
        m_reply->StopSearch();
    }
}

SearchOutcome CFindSearch::Run(bool namesMustExist) {
    const SearchConfig& config = m_config;
    SearchOutcome outcome;
    platform::IAddrTableSource& source =
        config.addrSource != nullptr ? *config.addrSource : platform::SystemAddrTable();
    CLocalAddrTable table(source);
    std::int32_t tableCount = 0;
    AddrEntry* tableEntries = nullptr;
    table.Enumerate(tableCount, tableEntries);
    const std::span<const AddrEntry> tableRows(tableEntries, static_cast<std::size_t>(tableCount));
    // The loopback interface is worth naming only to a user who asked for interfaces.
    const std::vector<AddrEntry> raw = config.interfaces.empty() || !namesMustExist
                                           ? std::vector<AddrEntry>{}
                                           : ReadRawTable(source);
    if (!ChooseDestinations(config, tableRows, raw, m_destinations, outcome, !namesMustExist)) {
        outcome.end = SearchEnd::kUnknownInterface;
        return outcome;
    }
    if (m_destinations.empty() && !config.interfaces.empty()) {
        // The interfaces asked for are down: the limited broadcast would reach others.
        outcome.end = SearchEnd::kNothingToAsk;
        return outcome;
    }
    if (!m_reply) {
        ReplyOptions options;
        options.localPort = config.localPort;
        options.unitPort = config.unitPort;
        if (config.newUnit) {
            options.onNewUnit = [this](const DeviceInfo& info) {
                m_config.newUnit(discovery::MakeResultRow(info));
            };
        }
        // The windows are timed on a clock that a change of the system time
        // does not move, so that setting the clock never cuts a search short.
        options.clock = [] { return platform::SteadyMillis() / 1000; };
        const std::int64_t waitStart = platform::SteadyMillis();
        for (;;) {
            m_reply = std::make_unique<CReply>(m_store, options);
            if (m_reply->IsBound()) {
                break;
            }
            // Read at once: the reason belongs to the failed bind on this thread.
            outcome.addressInUse = platform::LastErrorWasAddressInUse();
            outcome.accessDenied = platform::LastErrorWasAccessDenied();
            outcome.bindError = platform::LastSocketErrorText();
            m_reply.reset();
            outcome.portWaitedMs = platform::SteadyMillis() - waitStart;
            // Another check holds the port for a second or two; a watch or
            // the desktop program holds it longer than the wait.
            if (!outcome.addressInUse || outcome.portWaitedMs >= config.portWaitMs ||
                (config.interrupted && config.interrupted())) {
                return outcome;
            }
            platform::SleepMs(100);
        }
        outcome.portWaitedMs = platform::SteadyMillis() - waitStart;
    }
    CReply& reply = *m_reply;

    // Only a machine with no interface and no target chooses nothing; the
    // worker then sends to the limited broadcast, as it always has.
    const auto count = static_cast<std::int32_t>(m_destinations.size());
    if (m_destinations.empty()) {
        m_destinations.push_back(AddrEntry{});
    }
    const AddrEntry* entries = m_destinations.data();
    outcome.destinations = count;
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
        for (int n = m_store.GetDeviceCount(); static_cast<int>(seenAt.size()) < n;) {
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
                                           m_store.GetDeviceCount()});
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
    outcome.lastNewUnitMs = LastNewUnitTime(m_store, seenAt);
    outcome.records = m_store.GetDeviceCount();
    outcome.unitLimitReached = m_store.UnitLimitReached();
    outcome.maxUnits = m_store.GetMaxUnits();
    outcome.maxUnitsPerSource = m_store.GetMaxUnitsPerSource();
    outcome.sourcesOverQuota = m_store.SourcesOverQuota();
    outcome.repeatsDropped = m_store.RepeatsDropped();
    outcome.sendsOk = reply.SendsSucceeded();
    outcome.sendsFailed = reply.SendsFailed();
    outcome.sendError = reply.LastSendError();
    outcome.units = discovery::UnitRecords(m_store);
    return outcome;
}

SearchOutcome RunSearch(const SearchConfig& config) {
    CFindSearch search(config);
    return search.Run();
}

}  // namespace findcli
