// The discovery socket and the worker thread that runs one search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "discovery/DataManage.h"
#include "discovery/Datagram.h"
#include "discovery/Types.h"
#include "platform/UdpSocket.h"

// A search that sends to every interface at once and ends when the answers
// have stopped coming, for tools that need not wait out the fixed windows.
struct QuickSearchTiming {
    int rounds = 2;        // requests to every interface, in case one is lost
    int roundGapMs = 100;  // between rounds
    // With quietMs set, ends that long after the last request and the last new
    // unit. With 0 the wait follows the network itself: floor after the last
    // request and the last new unit, and not before quietPercent of the
    // slowest first answer of a unit so far (counted from the start, so a
    // burst that takes the units' side or this socket a while to drain counts
    // too), that deadline never past the cap. A network whose units all answer
    // within 100 ms is done 0.2 s after its last new unit, where a fixed time
    // would have to suit the slowest network anyone has. While no unit has
    // answered at all, it waits out the cap: a lone unit that is slow to answer
    // is all the more worth waiting for.
    int quietMs = 0;
    int quietPercent = 150;
    int quietFloorMs = 200;
    int quietCapMs = 1500;
    int timeoutMs = 30000;  // ends at the latest this long after the start
};

// When a quick search ends, in ms from its start, given the last request or
// new unit and the slowest first answer so far (negative while none came).
std::int64_t QuickSearchEndMs(const QuickSearchTiming& timing, std::int64_t lastActivityMs,
                              std::int64_t slowestFirstAnswerMs);

struct ReplyOptions {
    std::uint16_t localPort = discovery::kLocalPort;
    std::uint16_t unitPort = discovery::kUnitPort;
    // Whole seconds; may jump backwards or forwards like the system time.
    std::function<std::int64_t()> clock;
    // Called on the worker thread for the first stored reply of each MAC in a
    // search, in either kind of search, so that a front end can show a unit at
    // once. It holds up the worker while it runs.
    std::function<void(const DeviceInfo&)> onNewUnit;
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
    // Like StartSearch, with the quick search's timing instead of the windows.
    void StartQuickSearch(SearchTarget target, std::uint16_t bound, std::int32_t count,
                          const AddrEntry* addrs, const QuickSearchTiming& timing);
    // Makes the worker end and returns once it has left its loop.
    void StopSearch();

    bool IsBound() const { return m_bBound; }
    bool IsRunning() const { return m_bRunning.load(); }

    // How the last search's requests went, for the tools' messages. Read only
    // once the worker has ended (after StopSearch, or once IsRunning is false).
    int SendsSucceeded() const { return m_nSendsOk; }
    int SendsFailed() const { return m_nSendsFailed; }
    const std::string& LastSendError() const { return m_strSendError; }

    // The datagram operations on this object's buffers and search settings.
    void MakeRequest(SearchTarget kinds);
    void ParseReply(bool& valid, std::int32_t& kindCode, std::uint16_t& version) const;
    bool AcceptReply();

    const discovery::Datagram& Request() const { return m_request; }

private:
    // A bigger receive buffer than the system's default lets the worker take a
    // burst of hundreds or thousands of replies without the kernel dropping any.
    static constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

    enum class Taken { kNothing, kDropped, kStored };

    bool Prepare(SearchTarget target, std::uint16_t bound, std::int32_t count,
                 const AddrEntry* addrs);
    void Launch(unsigned (*proc)(CReply*));
    static unsigned SearchThreadProc(CReply* self);
    static unsigned QuickSearchThreadProc(CReply* self);
    void SendAttempts(std::int32_t pass);
    bool ReceiveWindow();  // false when a stop was requested
    Taken TakeOne(bool* newUnit = nullptr);
    std::uint32_t Destination(std::int32_t pass) const;
    bool Elapsed(std::int64_t since, std::int64_t seconds) const;
    bool Send(std::int32_t pass);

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
    QuickSearchTiming m_quick;
    int m_nSendsOk = 0;
    int m_nSendsFailed = 0;
    std::string m_strSendError;
};
