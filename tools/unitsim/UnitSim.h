// The running simulator: one listening socket, one reply socket per distinct
// unit address, and a single-threaded loop that sleeps until a request arrives
// or the next reply is due.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/UdpSocket.h"
#include "tools/unitsim/ReplyScheduler.h"
#include "tools/unitsim/SimConfig.h"

class CUnitSim {
public:
    // Exit statuses besides 0 and kExitBadArgument.
    static constexpr int kExitNoSocket = 1;

    explicit CUnitSim(const SimConfig& config);
    CUnitSim(const CUnitSim&) = delete;
    CUnitSim& operator=(const CUnitSim&) = delete;

    // Opens the log and the count file, binds every socket and starts catching
    // the stop signals. On failure
    // returns the exit status and writes the reason to `err`.
    int Open(std::ostream& err);

    // Prints "ready" on `out`, then answers requests until a stop signal;
    // returns the exit status.
    int Run(std::ostream& out);

private:
    void ReceiveRequests();
    void HandleDatagram(const std::uint8_t* data, int len, std::uint32_t fromAddr,
                        std::uint16_t fromPort, const platform::Destination& to);
    void SendDueReplies();
    bool WriteCount(std::string* why);
    std::ostream& Log();

    const SimConfig& m_config;
    CReplyScheduler m_scheduler;
    platform::UdpSocket m_listen;
    std::vector<platform::UdpSocket> m_replySockets;   // one per distinct unit address
    std::vector<std::uint32_t> m_socketAddrs;          // the address of each reply socket
    std::vector<std::size_t> m_unitSocket;             // unit index -> reply socket index
    std::vector<std::vector<std::uint8_t>> m_replies;  // unit index -> bytes it sends
    std::vector<std::uint8_t> m_buffer;
    std::ofstream m_logFile;
    std::ostream* m_pLog = nullptr;
    std::int64_t m_startMs = 0;
    std::uint64_t m_nRequests = 0;
    bool m_bCountFailed = false;
};
