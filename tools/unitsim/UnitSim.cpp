/*
 * Runs the simulator: listens on one UDP port and sends each unit's prepared reply from a socket
 * opened on that unit's address. Open must succeed before Run, since it sets up the log, the
 * sockets, the reply bytes and the reach that the loop relies on. Run then alternates between
 * sending due replies and taking in requests, with the scheduler in between: HandleDatagram hands
 * it requests and SendDueReplies takes out what is due. A unit is known throughout by its index in
 * the configured list.
 */
#include "tools/unitsim/UnitSim.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unordered_map>

#include "discovery/Datagram.h"
#include "discovery/LocalAddrTable.h"
#include "platform/AddrTableSource.h"
#include "platform/Clock.h"
#include "platform/StopSignal.h"

namespace {

// Larger than any UDP payload, so every datagram is seen whole with its length.
constexpr std::size_t kReceiveBufferSize = 65536;
// Requests taken per turn of the loop before due replies get their turn again.
constexpr int kMaxRequestsPerTurn = 256;

std::string Endpoint(std::uint32_t addr, std::uint16_t port) {
    return discovery::DottedQuad(addr) + ":" + std::to_string(port);
}

std::string InterfaceText(std::uint32_t index) {
    const std::string name = platform::InterfaceName(index);
    return name.empty() ? "interface " + std::to_string(index) : name;
}

}  // namespace

CUnitSim::CUnitSim(const SimConfig& config)
    : m_config(config), m_scheduler(config.units, config.timing), m_buffer(kReceiveBufferSize) {}

int CUnitSim::Open(std::ostream& err) {
    // Set before anything can be logged, because Log subtracts it to stamp each line.
    m_startMs = platform::SteadyMillis();
    if (m_config.logPath == "-") {
        m_pLog = &std::cerr;
    } else if (!m_config.logPath.empty()) {
        m_logFile.open(m_config.logPath, std::ios::out | std::ios::trunc);
        if (!m_logFile) {
            err << "tarvo-unitsim: cannot write the log file " << m_config.logPath << "\n";
            return kExitBadArgument;
        }
        m_pLog = &m_logFile;
    }
    std::string why;
    // Written once before any request arrives, so the file exists from the start and an unwritable
    // path ends the run here.
    if (!m_config.countPath.empty() && !WriteCount(&why)) {
        err << "tarvo-unitsim: cannot write the count file " << m_config.countPath << ": " << why
            << "\n";
        return kExitBadArgument;
    }

    if (!m_listen.Open(0, m_config.port)) {
        err << "tarvo-unitsim: cannot listen on UDP port " << m_config.port << ": "
            << platform::LastSocketErrorText() << "\n";
        return kExitNoSocket;
    }
    // UnitHears needs each request's destination address and interface, to tell a broadcast on the
    // unit's own link from one on another.
    if (!m_listen.ReportDestination()) {
        err << "tarvo-unitsim: cannot learn where requests are sent: "
            << platform::LastSocketErrorText() << "\n";
        return kExitNoSocket;
    }
    if (!platform::CatchStopSignals()) {
        err << "tarvo-unitsim: cannot catch SIGINT and SIGTERM\n";
        return kExitNoSocket;
    }

    std::unordered_map<std::uint32_t, std::size_t> socketFor;
    for (const SimUnit& unit : m_config.units) {
        // The current size is the index the new socket gets from push_back below. Units at
        // addresses A, B, A open two sockets, and m_unitSocket becomes 0, 1, 0.
        auto [it, added] = socketFor.try_emplace(unit.address, m_replySockets.size());
        if (added) {
            platform::UdpSocket s;
            if (!s.Open(unit.address, 0)) {
                err << "tarvo-unitsim: cannot bind a reply socket to "
                    << discovery::DottedQuad(unit.address) << ": "
                    << platform::LastSocketErrorText()
                    << " (a unit's address must be on a local interface)\n";
                return kExitNoSocket;
            }
            m_replySockets.push_back(std::move(s));
            m_socketAddrs.push_back(unit.address);
        }
        // m_unitSocket and m_replies grow by one for each unit, in configured order, so the unit
        // number in a ScheduledReply indexes both.
        m_unitSocket.push_back(it->second);
        m_replies.push_back(UnitReplyBytes(unit));
    }
    // Each unit's network and link, from the interfaces its address is on.
    CLocalAddrTable table;
    std::int32_t count = 0;
    AddrEntry* entries = nullptr;
    table.Enumerate(count, entries);
    const CReachTable reachTable(entries, count);
    std::vector<UnitReach> reach;
    reach.reserve(m_config.units.size());
    for (const SimUnit& unit : m_config.units) {
        reach.push_back(reachTable.ReachOf(unit.address));
    }
    m_scheduler.SetReach(std::move(reach));
    return 0;
}

int CUnitSim::Run(std::ostream& out) {
    // std::endl flushes, so a program waiting for this line on a pipe gets it at once, when the
    // listening socket is already open.
    out << "ready" << std::endl;
    while (!platform::StopRequested()) {
        SendDueReplies();
        // Asked after the sends and with a fresh clock reading, so the wait is worked out from the
        // replies still pending.
        const int timeout = m_scheduler.TimeoutMs(platform::SteadyMillis());
        if (m_listen.WaitReadableOrStop(timeout)) {
            ReceiveRequests();
        }
    }
    if (m_pLog != nullptr) {
        Log() << "stopped after " << m_nRequests << " datagrams, " << m_scheduler.Pending()
              << " replies left unsent\n"
              << std::flush;
    }
    return 0;
}

void CUnitSim::ReceiveRequests() {
    for (int i = 0; i < kMaxRequestsPerTurn; ++i) {
        std::uint32_t fromAddr = 0;
        std::uint16_t fromPort = 0;
        platform::Destination to;
        const int n =
            m_listen.ReceiveFromTo(m_buffer.data(), m_buffer.size(), &fromAddr, &fromPort, &to);
        // A negative result ends the turn. A datagram of length 0 is not an error and is still
        // handled and counted.
        if (n < 0) {
            return;
        }
        HandleDatagram(m_buffer.data(), n, fromAddr, fromPort, to);
    }
}

void CUnitSim::HandleDatagram(const std::uint8_t* data, int len, std::uint32_t fromAddr,
                              std::uint16_t fromPort, const platform::Destination& to) {
    // Counted before parsing, so ignored datagrams are in the total too.
    ++m_nRequests;
    if (!m_config.countPath.empty()) {
        std::string why;
        // WriteCount must stay first in this condition: it is tried for each datagram, while the
        // flag only keeps its failure from being logged again.
        if (!WriteCount(&why) && !m_bCountFailed && m_pLog != nullptr) {
            Log() << "cannot write the count file " << m_config.countPath << ": " << why << "\n";
        }
        m_bCountFailed = m_bCountFailed || !why.empty();
    }
    const auto code = discovery::ParseRequestBytes(data, static_cast<std::size_t>(len));
    if (!code) {
        if (m_pLog != nullptr) {
            Log() << "ignored from " << Endpoint(fromAddr, fromPort) << " to "
                  << discovery::DottedQuad(to.addr) << " length " << len
                  << (len == static_cast<int>(discovery::kDatagramSize) ? ": no magic"
                                                                        : ": not 16 bytes")
                  << "\n"
                  << std::flush;
        }
        return;
    }
    // Dropped is a running total, so only a change across OnRequest shows that this request was
    // the one turned away.
    const std::uint64_t droppedBefore = m_scheduler.Dropped();
    const std::size_t scheduled =
        m_scheduler.OnRequest(platform::SteadyMillis(), *code, fromAddr, fromPort, to);
    if (m_pLog != nullptr) {
        Log() << "request from " << Endpoint(fromAddr, fromPort) << " to "
              << discovery::DottedQuad(to.addr) << " on " << InterfaceText(to.ifIndex) << " length "
              << len << " code " << static_cast<unsigned>(*code) << ": " << scheduled
              << " replies scheduled";
        if (m_scheduler.Dropped() != droppedBefore) {
            *m_pLog << ", none taken: " << m_scheduler.Pending() << " replies already pending";
        }
        *m_pLog << "\n" << std::flush;
    }
}

void CUnitSim::SendDueReplies() {
    ScheduledReply r;
    // Read once for the whole batch, so replies that fall due while others are being sent wait for
    // the next turn, after requests have had theirs.
    const std::int64_t now = platform::SteadyMillis();
    bool sent = false;
    while (m_scheduler.PopDue(now, r)) {
        const std::vector<std::uint8_t>& bytes = m_replies[r.unit];
        const std::size_t socket = m_unitSocket[r.unit];
        const int n = m_replySockets[socket].SendTo(bytes.data(), bytes.size(), r.toAddr, r.toPort);
        if (m_pLog != nullptr) {
            Log() << "reply from " << discovery::DottedQuad(m_socketAddrs[socket]) << " to "
                  << Endpoint(r.toAddr, r.toPort) << " length " << bytes.size() << " fault "
                  << FaultName(m_config.units[r.unit].fault);
            if (n != static_cast<int>(bytes.size())) {
                *m_pLog << " failed: " << platform::LastSocketErrorText();
            }
            *m_pLog << "\n";
            // Set only when a log is open, so it means that lines await a flush and that m_pLog is
            // not null below. One flush serves the whole batch.
            sent = true;
        }
    }
    if (sent) {
        m_pLog->flush();
    }
}

// On failure the reason goes into `why`, which must not be null.
bool CUnitSim::WriteCount(std::string* why) {
    // Written beside the file and renamed over it, so a reader never sees it half written.
    const std::string temp = m_config.countPath + ".tmp";
    {
        std::ofstream out(temp, std::ios::out | std::ios::trunc);
        out << m_nRequests << "\n";
        // Closing writes out the buffered text, so a late error such as a full disk shows in the
        // test below, before the old count is replaced.
        out.close();
        if (!out) {
            *why = "cannot write " + temp;
            return false;
        }
    }
    std::error_code ec;
    // With an error_code, rename reports a failure here instead of throwing out of the receive
    // loop.
    std::filesystem::rename(temp, m_config.countPath, ec);
    if (ec) {
        *why = ec.message();
        return false;
    }
    return true;
}

// Dereferences m_pLog, so callers test it for null first. At 12345 ms after the start the stamp is
// "[    12.345] "; the stream is returned for the rest of the line.
std::ostream& CUnitSim::Log() {
    const std::int64_t ms = platform::SteadyMillis() - m_startMs;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%6" PRId64 ".%03d] ", ms / 1000,
                  static_cast<int>(ms % 1000));
    return *m_pLog << stamp;
}
