// The discovery socket and the worker thread that runs one search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "discovery/DataManage.h"
#include "discovery/Datagram.h"
#include "discovery/Types.h"
#include "platform/UdpSocket.h"

struct ReplyOptions {
    std::uint16_t localPort = discovery::kLocalPort;
    std::uint16_t unitPort = discovery::kUnitPort;
    // Whole seconds; may jump backwards or forwards like the system time.
    std::function<std::int64_t()> clock;
};

class CReply {
public:
    static constexpr int kAttemptsPerInterface = 20;
    static constexpr std::int64_t kSecondsPerInterface = 6;
    static constexpr std::int64_t kWindowSeconds = 2;
    static constexpr int kPollPauseMs = 10;
    static constexpr int kSendFailPauseMs = 100;
    static constexpr int kStopPollMs = 100;

    // Binds the socket at once; a failure is not reported here (see IsBound).
    explicit CReply(CDataManage& store, ReplyOptions options = {});
    virtual ~CReply();
    CReply(const CReply&) = delete;
    CReply& operator=(const CReply&) = delete;

    // `addrs` must hold `count` entries and outlive the worker.
    void StartSearch(SearchTarget target, std::uint16_t bound, std::int32_t count,
                     const AddrEntry* addrs);
    // Makes the worker end and returns once it has left its loop.
    void StopSearch();

    bool IsBound() const { return m_bBound; }
    bool IsRunning() const { return m_bRunning.load(); }

    // The datagram operations on this object's buffers and search settings.
    void MakeRequest(SearchTarget kinds);
    void ParseReply(bool& valid, std::int32_t& kindCode, std::uint16_t& version) const;
    bool AcceptReply();

    const discovery::Datagram& Request() const { return m_request; }

private:
    static unsigned SearchThreadProc(CReply* self);
    void SendAttempts(std::int32_t pass);
    bool ReceiveWindow();  // false when a stop was requested
    bool Elapsed(std::int64_t since, std::int64_t seconds) const;

    CDataManage& m_store;
    ReplyOptions m_options;
    platform::UdpSocket m_socket;
    bool m_bBound = false;

    discovery::Datagram m_recvBuf{};
    discovery::Datagram m_request{};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    SearchTarget m_nTarget = 0;
    std::uint16_t m_nBound = 0;
    std::uint32_t m_nLastAddr = 0;
    std::int32_t m_nLastKind = discovery::kCodeG20A;
    std::int32_t m_nAddrCount = 0;
    const AddrEntry* m_pAddrs = nullptr;
};
