// The replies the simulator owes, ordered by the time each is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "platform/UdpSocket.h"
#include "tools/unitsim/SimUnit.h"

struct ReplyTiming {
    int delayMs = 0;   // before every reply
    int jitterMs = 0;  // plus 0..jitterMs, drawn for each reply
    int repeat = 1;    // replies per unit and request
    std::uint64_t seed = 1;
};

struct ScheduledReply {
    std::int64_t dueMs = 0;
    std::uint64_t order = 0;  // keeps replies due at the same time in request and unit order
    std::uint32_t unit = 0;   // index into the units
    std::uint32_t toAddr = 0;
    std::uint16_t toPort = 0;
};

class CReplyScheduler {
public:
    // A flood of requests must not grow the queue without bound.
    static constexpr std::size_t kMaxPending = 4'000'000;

    // `units` must outlive the scheduler.
    CReplyScheduler(const std::vector<SimUnit>& units, ReplyTiming timing);

    // What reaches each unit, in the units' order. Until it is set every unit
    // hears every request.
    void SetReach(std::vector<UnitReach> reach);

    // Schedules the replies every answering unit that the request reaches owes
    // the requester. Returns how many; 0 also when they would not fit under
    // kMaxPending (none is scheduled).
    std::size_t OnRequest(std::int64_t nowMs, std::uint8_t requestCode, std::uint32_t fromAddr,
                          std::uint16_t fromPort, const platform::Destination& to = {});

    // Milliseconds until the next reply is due (0 when one is overdue), -1 with none.
    int TimeoutMs(std::int64_t nowMs) const;

    // Takes the earliest reply due at `nowMs` or before; false when none is.
    bool PopDue(std::int64_t nowMs, ScheduledReply& out);

    std::size_t Pending() const { return m_queue.size(); }
    // Requests whose replies did not fit under kMaxPending.
    std::uint64_t Dropped() const { return m_nDropped; }

private:
    struct Later {
        bool operator()(const ScheduledReply& a, const ScheduledReply& b) const {
            return a.dueMs != b.dueMs ? a.dueMs > b.dueMs : a.order > b.order;
        }
    };

    bool Answers(std::uint32_t unit, std::uint8_t requestCode,
                 const platform::Destination& to) const;

    const std::vector<SimUnit>& m_units;
    std::vector<UnitReach> m_reach;
    ReplyTiming m_timing;
    std::mt19937_64 m_rng;
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_nDropped = 0;
    std::priority_queue<ScheduledReply, std::vector<ScheduledReply>, Later> m_queue;
};
