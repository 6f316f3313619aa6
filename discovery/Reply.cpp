#include "discovery/Reply.h"

#include <system_error>

#include "platform/Clock.h"

CReply::CReply(CDataManage& store, ReplyOptions options)
    : m_store(store), m_options(std::move(options)) {
    if (!m_options.clock) {
        m_options.clock = &platform::NowSeconds;
    }
    m_bBound = m_socket.Open(0, m_options.localPort);
    m_socket.SetBroadcast(true);
    m_socket.SetNonBlocking(true);
}

CReply::~CReply() {
    // Waits for a running worker to end on its own; callers stop it first.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CReply::MakeRequest(SearchTarget kinds) {
    m_request = discovery::BuildRequest(kinds);
}

void CReply::ParseReply(bool& valid, std::int32_t& kindCode, std::uint16_t& version) const {
    const discovery::ParsedReply r = discovery::ParseReplyBytes(m_recvBuf);
    valid = r.valid;
    if (r.valid) {
        kindCode = r.kindCode;
        version = r.version;
    }
}

bool CReply::AcceptReply() {
    return discovery::AcceptReplyBytes(m_recvBuf, m_nTarget, m_nBound, m_nLastKind);
}

void CReply::StartSearch(SearchTarget target, std::uint16_t bound, std::int32_t count,
                         const AddrEntry* addrs) {
    MakeRequest(target & kTargetKindBits);
    if (m_bRunning.load()) {
        return;
    }
    // A worker that ended on its own is released before a new one starts.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_nAddrCount = count;
    m_pAddrs = addrs;
    m_nTarget = target;
    m_nBound = bound;
    m_nLastAddr = 0;
    m_nLastKind = discovery::kCodeG20A;
    m_store.ClearDevices();
    m_bStop.store(false);
    m_bRunning.store(true);
    try {
        m_thread = std::thread(&CReply::SearchThreadProc, this);
    } catch (const std::system_error&) {
        // No worker: leave the object idle so StopSearch and the destructor return.
        m_bRunning.store(false);
    }
}

void CReply::StopSearch() {
    m_bStop.store(true);
    while (m_bRunning.load()) {
        platform::SleepMs(kStopPollMs);
    }
    m_bStop.store(false);
}

bool CReply::Elapsed(std::int64_t since, std::int64_t seconds) const {
    // A clock set back gives a negative difference, which counts as not elapsed.
    const std::int64_t diff = m_options.clock() - since;
    return diff >= seconds;
}

unsigned CReply::SearchThreadProc(CReply* self) {
    const std::int32_t passes = self->m_nAddrCount > 0 ? self->m_nAddrCount : 1;
    for (std::int32_t i = 0; i < passes && !self->m_bStop.load(); ++i) {
        self->SendAttempts(i);
    }
    self->m_bRunning.store(false);
    return 0;
}

void CReply::SendAttempts(std::int32_t pass) {
    const std::int64_t start = m_options.clock();
    for (int attempt = 0; attempt < kAttemptsPerInterface; ++attempt) {
        if (m_bStop.load()) {
            return;
        }
        if (Elapsed(start, kSecondsPerInterface)) {
            return;
        }
        const std::uint32_t destination =
            m_nAddrCount > 0 ? discovery::DirectedBroadcast(m_pAddrs[pass]) : 0xFFFFFFFFu;
        const int sent =
            m_socket.SendTo(m_request.data(), m_request.size(), destination, m_options.unitPort);
        if (sent != static_cast<int>(discovery::kDatagramSize)) {
            platform::SleepMs(kSendFailPauseMs);
            continue;
        }
        if (!ReceiveWindow()) {
            return;
        }
    }
}

bool CReply::ReceiveWindow() {
    std::int64_t windowStart = m_options.clock();
    for (;;) {
        if (Elapsed(windowStart, kWindowSeconds)) {
            return true;
        }
        if (m_bStop.load()) {
            return false;
        }
        std::uint32_t from = 0;
        const int n = m_socket.ReceiveFrom(m_recvBuf.data(), m_recvBuf.size(), &from);
        if (n != static_cast<int>(discovery::kDatagramSize) || !AcceptReply()) {
            platform::SleepMs(kPollPauseMs);
            continue;
        }
        m_nLastAddr = from;
        const auto kind = discovery::KindForCode(m_nLastKind);
        if (!kind) {
            platform::SleepMs(kPollPauseMs);
            continue;
        }
        DeviceInfo info;
        info.kind = *kind;
        info.mac = discovery::ReplyMac(m_recvBuf);
        info.address = m_nLastAddr;
        info.version = discovery::ReplyVersion(m_recvBuf);
        m_store.AddDevice(info);
        windowStart = m_options.clock();
        platform::SleepMs(kPollPauseMs);
    }
}
