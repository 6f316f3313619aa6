/*
 * Turns each incoming request into queued replies and hands them back once their time has come.
 * OnRequest works out who answers and fills the queue; a caller can wait for TimeoutMs and then
 * call PopDue until it returns false. All three work on m_queue, whose top is the reply due
 * soonest, so the times passed in must come from one clock.
 */
#include "tools/unitsim/ReplyScheduler.h"

#include <algorithm>
#include <limits>
#include <utility>

CReplyScheduler::CReplyScheduler(const std::vector<SimUnit>& units, ReplyTiming timing)
    : m_units(units), m_timing(timing), m_rng(timing.seed) {}

void CReplyScheduler::SetReach(std::vector<UnitReach> reach) {
    m_reach = std::move(reach);
}

bool CReplyScheduler::Answers(std::uint32_t unit, std::uint8_t requestCode,
                              const platform::Destination& to) const {
    if (!UnitAnswers(m_units[unit], requestCode)) {
        return false;
    }
    // Once set, m_reach is indexed by unit, so it needs an entry for each one.
    return m_reach.empty() || UnitHears(m_reach[unit], to.addr, to.ifIndex);
}

std::size_t CReplyScheduler::OnRequest(std::int64_t nowMs, std::uint8_t requestCode,
                                       std::uint32_t fromAddr, std::uint16_t fromPort,
                                       const platform::Destination& to) {
    std::size_t answering = 0;
    for (std::uint32_t i = 0; i < m_units.size(); ++i) {
        answering += Answers(i, requestCode, to) ? 1 : 0;
    }
    // A negative repeat becomes 0 here; the cast alone would turn it into a huge count.
    const std::size_t count = answering * static_cast<std::size_t>(std::max(m_timing.repeat, 0));
    if (count == 0) {
        return 0;
    }
    // Tested before the first push, so a request is queued whole or not at all.
    if (m_queue.size() + count > kMaxPending) {
        ++m_nDropped;
        return 0;
    }
    for (std::uint32_t i = 0; i < m_units.size(); ++i) {
        if (!Answers(i, requestCode, to)) {
            continue;
        }
        for (int r = 0; r < m_timing.repeat; ++r) {
            std::int64_t due = nowMs + m_timing.delayMs;
            // The + 1 makes the bound inclusive: jitterMs 5 draws 0..5.
            if (m_timing.jitterMs > 0) {
                due += static_cast<std::int64_t>(
                    m_rng() % (static_cast<std::uint64_t>(m_timing.jitterMs) + 1));
            }
            m_queue.push(ScheduledReply{due, m_nextOrder++, i, fromAddr, fromPort});
        }
    }
    return count;
}

int CReplyScheduler::TimeoutMs(std::int64_t nowMs) const {
    if (m_queue.empty()) {
        return -1;
    }
    const std::int64_t wait = m_queue.top().dueMs - nowMs;
    return static_cast<int>(std::clamp<std::int64_t>(wait, 0, std::numeric_limits<int>::max()));
}

bool CReplyScheduler::PopDue(std::int64_t nowMs, ScheduledReply& out) {
    if (m_queue.empty() || m_queue.top().dueMs > nowMs) {
        return false;
    }
    out = m_queue.top();
    m_queue.pop();
    return true;
}
