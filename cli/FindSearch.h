// One search as the command-line finder runs it: the desktop program's search
// (target 33, bound 0, every local interface) and its budget of 28 ticks of
// 250 ms per interface, ended early when the worker ends or the user interrupts.
// A caller may narrow the interfaces by name and add addresses of its own to
// send to; each broadcast address is asked once, and each counts as one more
// interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "discovery/DataManage.h"
#include "discovery/Datagram.h"
#include "discovery/Reply.h"
#include "discovery/ResultRows.h"
#include "platform/AddrTableSource.h"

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
    // Only the interfaces with these names (an interface's own name, or the
    // label of one of its addresses); every one when empty, none when empty
    // and there are targets.
    std::vector<std::string> interfaces;
    // More places to send the request to: the address itself for a mask of all
    // ones, the directed broadcast of the subnet for a shorter one, and each of
    // the two addresses of a /31, which has no broadcast address.
    std::vector<AddrEntry> targets;
    std::function<std::string(std::uint32_t)> interfaceName;  // the system's names when null
    std::function<std::string(std::uint32_t)> addressLabel;   // the system's labels when null
    // Each unit the moment its first reply is stored, on the search's worker thread.
    std::function<void(const discovery::ResultRow&)> newUnit;
    // How long a search waits for the local port while another program holds
    // it (a check run beside this one), trying again every tenth of a second;
    // 0 fails at once.
    int portWaitMs = 10000;
    // The store's limits, lowered by tests; each one the store's own when 0.
    int maxUnits = 0;
    int maxRecords = 0;
    int maxUnitsPerSource = 0;
};

enum class SearchEnd {
    kNotBound,          // the local port could not be bound; no search ran
    kUnknownInterface,  // an interface asked for is not there; no search ran
    kNothingToAsk,      // no interface asked for carries an address now; no search ran
    kWorkerEnded,
    kBudgetRanOut,
    kInterrupted,
    kQuickSearchEnded,
};

struct SearchOutcome {
    SearchEnd end = SearchEnd::kNotBound;
    bool addressInUse = false;      // why the bind failed, when it did
    bool accessDenied = false;      // ... or because the system refused the port
    std::int64_t portWaitedMs = 0;  // how long it waited for the port, bound or not
    std::string bindError;
    std::string unknownInterface;             // the first name asked for that is not there
    bool unknownIsLoopback = false;           // ... and it names the loopback interface
    std::vector<std::string> interfaceNames;  // the names there are, then
    std::int32_t destinations = 0;            // the places asked: interfaces and targets
    std::int64_t tickLimit = 0;
    int records = 0;                // replies stored, a unit's repeats among them
    bool unitLimitReached = false;  // new units were turned away: the store was full
    int maxUnits = 0;               // the limits the store kept to
    int maxUnitsPerSource = 0;
    std::vector<std::uint32_t> sourcesOverQuota;  // addresses whose further units were turned away
    std::int64_t repeatsDropped = 0;
    int sendsOk = 0;
    int sendsFailed = 0;
    std::string sendError;  // the last failed send's reason
    std::int64_t elapsedMs = 0;
    std::int64_t lastNewUnitMs = 0;  // when the last row's first record came, to the poll
    // The first record of each unit, in the order they came: one row each.
    std::vector<DeviceInfo> units;
};

// When the last new unit arrived: `seenAt[i]` is when record i was first seen.
std::int64_t LastNewUnitTime(const CDataManage& store, const std::vector<std::int64_t>& seenAt);

// The entries the search sends to: the table's, narrowed to the interfaces
// named in `config` and followed by its targets; an entry whose destination is
// already asked (a second address in one subnet, a repeated target) is left
// out. False, with the names there are, when a name is not in the table;
// `rawTable` (the system's rows before the loopback address is left out)
// tells whether that name is the loopback interface. With `skipMissingNames`
// a name that is not there only asks nothing.
bool ChooseDestinations(const SearchConfig& config, std::span<const AddrEntry> table,
                        std::span<const AddrEntry> rawTable, std::vector<AddrEntry>& chosen,
                        SearchOutcome& outcome, bool skipMissingNames = false);

// Searches again and again from one socket, bound at the first search and
// held for the next, as a watch does; the interfaces are read again for each.
class CFindSearch {
public:
    explicit CFindSearch(SearchConfig config);
    ~CFindSearch();
    CFindSearch(const CFindSearch&) = delete;
    CFindSearch& operator=(const CFindSearch&) = delete;

    // One search. With `namesMustExist` false, an interface asked for that
    // carries no address now is left out instead of ending the search before
    // it starts: a watch goes on while a network is down.
    SearchOutcome Run(bool namesMustExist = true);

private:
    SearchConfig m_config;
    CDataManage m_store;
    // Read by the worker until it ends, which every Run waits for.
    std::vector<AddrEntry> m_destinations;
    std::unique_ptr<CReply> m_reply;
};

// One search from a socket of its own.
SearchOutcome RunSearch(const SearchConfig& config);

}  // namespace findcli
