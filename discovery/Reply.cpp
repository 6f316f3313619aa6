#include "discovery/Reply.h"

#include <algorithm>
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
    m_socket.SetReceiveBuffer(kReceiveBufferBytes);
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

bool CReply::Prepare(SearchTarget target, std::uint16_t bound, std::int32_t count,
                     const AddrEntry* addrs) {
    // The running worker sends m_request: a second start must leave it alone.
    if (m_bRunning.load()) {
        return false;
    }
    MakeRequest(target & kTargetKindBits);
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
    m_nSendsOk = 0;
    m_nSendsFailed = 0;
    m_strSendError.clear();
    return true;
}

void CReply::Launch(unsigned (*proc)(CReply*)) {
    m_bStop.store(false);
    m_bRunning.store(true);
    try {
        m_thread = std::thread(proc, this);
    } catch (const std::system_error&) {
        // No worker: leave the object idle so StopSearch and the destructor return.
        m_bRunning.store(false);
    }
}

void CReply::StartSearch(SearchTarget target, std::uint16_t bound, std::int32_t count,
                         const AddrEntry* addrs) {
    if (Prepare(target, bound, count, addrs)) {
        Launch(&CReply::SearchThreadProc);
    }
}

void CReply::StartQuickSearch(SearchTarget target, std::uint16_t bound, std::int32_t count,
                              const AddrEntry* addrs, const QuickSearchTiming& timing) {
    if (Prepare(target, bound, count, addrs)) {
        m_quick = timing;
        Launch(&CReply::QuickSearchThreadProc);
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

std::uint32_t CReply::Destination(std::int32_t pass) const {
    return m_nAddrCount > 0 ? discovery::DirectedBroadcast(m_pAddrs[pass]) : 0xFFFFFFFFu;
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
        if (!Send(pass)) {
            platform::SleepMs(kSendFailPauseMs);
            continue;
        }
        if (!ReceiveWindow()) {
            return;
        }
    }
}

bool CReply::Send(std::int32_t pass) {
    const int sent =
        m_socket.SendTo(m_request.data(), m_request.size(), Destination(pass), m_options.unitPort);
    if (sent == static_cast<int>(discovery::kDatagramSize)) {
        ++m_nSendsOk;
        return true;
    }
    ++m_nSendsFailed;
    // Read on this thread, right after the failure it belongs to.
    m_strSendError = m_socket.IsOpen() ? platform::LastSocketErrorText() : "no socket";
    return false;
}

CReply::Taken CReply::TakeOne(bool* newUnit) {
    std::uint32_t from = 0;
    const int n = m_socket.ReceiveFrom(m_recvBuf.data(), m_recvBuf.size(), &from);
    if (n == platform::kRecvNothing || n == platform::kRecvError) {
        return Taken::kNothing;
    }
    if (n != static_cast<int>(discovery::kDatagramSize) || !AcceptReply()) {
        return Taken::kDropped;
    }
    m_nLastAddr = from;
    const auto kind = discovery::KindForCode(m_nLastKind);
    if (!kind) {
        return Taken::kDropped;
    }
    DeviceInfo info;
    info.kind = *kind;
    info.mac = discovery::ReplyMac(m_recvBuf);
    info.address = m_nLastAddr;
    info.version = discovery::ReplyVersion(m_recvBuf);
    bool isNew = false;
    if (m_store.AddDevice(info, &isNew) < 0) {
        // A reply the store turns away neither restarts the window nor counts
        // as a new unit, so a flood cannot hold the search open.
        return Taken::kDropped;
    }
    if (newUnit != nullptr) {
        *newUnit = isNew;
    }
    if (isNew && m_options.onNewUnit) {
        m_options.onNewUnit(info);
    }
    return Taken::kStored;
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
        switch (TakeOne()) {
            case Taken::kNothing:
                platform::SleepMs(kPollPauseMs);
                break;
            case Taken::kDropped:
                // Whatever else is waiting is taken at once: a burst of replies
                // outruns the socket's buffer if the worker pauses between them.
                break;
            case Taken::kStored:
                windowStart = m_options.clock();
                break;
        }
    }
}

std::int64_t QuickSearchEndMs(const QuickSearchTiming& timing, std::int64_t lastActivityMs,
                              std::int64_t slowestFirstAnswerMs) {
    if (timing.quietMs > 0) {
        return lastActivityMs + timing.quietMs;
    }
    const std::int64_t quietEnd = lastActivityMs + timing.quietFloorMs;
    if (slowestFirstAnswerMs < 0) {
        return std::max<std::int64_t>(quietEnd, timing.quietCapMs);
    }
    // Past the cap first, so that the product cannot overflow.
    const std::int64_t spreadEnd = std::min<std::int64_t>(
        std::min<std::int64_t>(slowestFirstAnswerMs, timing.quietCapMs) * timing.quietPercent / 100,
        timing.quietCapMs);
    return std::max(quietEnd, spreadEnd);
}

unsigned CReply::QuickSearchThreadProc(CReply* self) {
    const QuickSearchTiming& t = self->m_quick;
    const std::int32_t destinations = self->m_nAddrCount > 0 ? self->m_nAddrCount : 1;
    const std::int64_t start = platform::SteadyMillis();
    std::int64_t lastSend = start;
    std::int64_t lastNew = start;
    std::int64_t slowestFirstAnswer = -1;
    int roundsSent = 0;
    for (;;) {
        const std::int64_t now = platform::SteadyMillis();
        if (self->m_bStop.load() || now - start >= t.timeoutMs) {
            break;
        }
        if (roundsSent < t.rounds && (roundsSent == 0 || now - lastSend >= t.roundGapMs)) {
            for (std::int32_t i = 0; i < destinations; ++i) {
                self->Send(i);
            }
            ++roundsSent;
            lastSend = platform::SteadyMillis();
            continue;
        }
        // When the next thing is due: the next round of requests, or the end.
        const std::int64_t due =
            roundsSent < t.rounds ? lastSend + t.roundGapMs
                                  : start + QuickSearchEndMs(t, std::max(lastSend, lastNew) - start,
                                                             slowestFirstAnswer);
        if (roundsSent >= t.rounds && now >= due) {
            break;
        }
        bool newUnit = false;
        if (self->TakeOne(&newUnit) == Taken::kNothing) {
            // Sleeps in the kernel until a datagram comes, waking when the next
            // thing is due, and now and then to see a stop request.
            const int waitMs =
                static_cast<int>(std::clamp<std::int64_t>(due - now, 1, kPollPauseMs * 5));
            if (!self->m_socket.WaitReadable(waitMs) && !self->m_socket.IsOpen()) {
                platform::SleepMs(waitMs);
            }
        } else if (newUnit) {
            lastNew = platform::SteadyMillis();
            // Counted from the first request: a unit that missed it and answered
            // a later round looks slow, which only lengthens the wait.
            slowestFirstAnswer = std::max(slowestFirstAnswer, lastNew - start);
        }
    }
    self->m_bRunning.store(false);
    return 0;
}
