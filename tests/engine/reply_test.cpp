#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>

#include "discovery/Reply.h"
#include "support/Loopback.h"

using testsupport::FakeClock;
using testsupport::LoopbackUnits;
using testsupport::WaitFor;

namespace {

// An interface entry whose requests go to 127.0.0.1 itself.
const AddrEntry kLoopbackEntry{testsupport::kLoopback, 0xFFFFFFFF, 1};

discovery::Datagram Reply130(std::uint64_t mac, std::uint16_t version = 0x0137) {
    return discovery::BuildReply(discovery::kCode57L, version, mac);
}

class ReplyTest : public ::testing::Test {
protected:
    void MakeReply(bool fakeClock) {
        m_port = testsupport::FreeUdpPort();
        ReplyOptions options;
        options.localPort = m_port;
        options.unitPort = m_units.Port();
        if (fakeClock) {
            options.clock = m_clock.Fn();
        }
        m_reply = std::make_unique<CReply>(m_store, options);
        ASSERT_TRUE(m_reply->IsBound());
    }

    void Start(SearchTarget target = kTargetListed, std::int32_t count = 1) {
        m_entries.fill(kLoopbackEntry);
        m_reply->StartSearch(target, 0, count, m_entries.data());
    }

    void Reply(const discovery::Datagram& d) { m_units.Send(d, m_port); }

    // The next request, once the worker has begun its window.
    bool Request(int timeoutMs = 2000) {
        return m_units.NextRequest(timeoutMs) && m_clock.Settle();
    }

    bool StoredAtLeast(int n, int timeoutMs = 2000) {
        return WaitFor([&] { return m_store.GetDeviceCount() >= n; }, timeoutMs);
    }

    void TearDown() override {
        if (m_reply) {
            m_reply->StopSearch();
        }
    }

    CDataManage m_store;
    FakeClock m_clock;
    LoopbackUnits m_units;
    std::uint16_t m_port = 0;
    std::array<AddrEntry, 2> m_entries{};
    std::unique_ptr<CReply> m_reply;
};

TEST_F(ReplyTest, SilentInterfaceGetsThreeRequestsTwoSecondsApart) {
    MakeReply(true);
    Start();
    for (int request = 0; request < 3; ++request) {
        ASSERT_TRUE(Request()) << "request " << request;
        EXPECT_FALSE(m_units.NextRequest(50)) << "the window must hold until 2 seconds pass";
        m_clock.now += 2;
    }
    // Six seconds after the interface began no further attempt starts.
    EXPECT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 2000));
    EXPECT_FALSE(m_units.NextRequest(0));
}

TEST_F(ReplyTest, EachStoredRecordRestartsTheWindow) {
    MakeReply(true);
    Start();
    ASSERT_TRUE(Request());
    m_clock.now += 1;
    Reply(Reply130(0x0012AB34CD56));
    ASSERT_TRUE(StoredAtLeast(1) && m_clock.Settle());
    m_clock.now += 1;  // two seconds after the attempt, one after the record
    EXPECT_FALSE(m_units.NextRequest(200));
    m_clock.now += 1;
    EXPECT_TRUE(m_units.NextRequest(2000));
}

TEST_F(ReplyTest, UnlistedKindIsAcceptedButNeitherStoredNorRestartsTheWindow) {
    MakeReply(true);
    Start(kTargetListed | kTargetG20B | kTarget57LSub);
    ASSERT_TRUE(Request());
    m_clock.now += 1;
    Reply(discovery::BuildReply(discovery::kCodeG20B, 0x0100, 1));
    Reply(discovery::BuildReply(discovery::kCode57LSub, 0x0100, 2));
    Reply(Reply130(3));  // a marker that the two before it have been handled
    ASSERT_TRUE(StoredAtLeast(1) && m_clock.Settle());
    EXPECT_EQ(m_store.GetDeviceCount(), 1);
    m_clock.now += 2;  // three seconds after the attempt, two after the marker
    EXPECT_TRUE(m_units.NextRequest(2000));
}

TEST_F(ReplyTest, ClockSetBackKeepsTheWindowOpen) {
    MakeReply(true);
    Start();
    ASSERT_TRUE(Request());
    m_clock.now -= 3600;
    EXPECT_FALSE(m_units.NextRequest(200));
    m_clock.now += 3600 + 2;
    EXPECT_TRUE(m_units.NextRequest(2000));
}

TEST_F(ReplyTest, ClockSetForwardEndsWindowAndInterface) {
    MakeReply(true);
    Start();
    ASSERT_TRUE(Request());
    m_clock.now += 3600;
    EXPECT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 2000));
    EXPECT_FALSE(m_units.NextRequest(0));
}

TEST_F(ReplyTest, RepliesBecomeRecordsInOrderWithDuplicatesKept) {
    MakeReply(false);
    Start();
    ASSERT_TRUE(m_units.NextRequest(2000));
    Reply(Reply130(0x0012AB34CD56, 0x0201));
    Reply(Reply130(0x0012AB34CD56, 0x0201));
    Reply(discovery::BuildReply(discovery::kCodeG20A, 0x0136, 0xA1B2C3D4E5F6));
    ASSERT_TRUE(StoredAtLeast(3));
    m_reply->StopSearch();
    ASSERT_EQ(m_store.GetDeviceCount(), 3);
    DeviceInfo d;
    m_store.GetDevice(0, d);
    EXPECT_EQ(d.kind, kKind57L);
    EXPECT_EQ(d.mac, 0x0012AB34CD56u);
    EXPECT_EQ(d.address, testsupport::kLoopback);
    EXPECT_EQ(d.version, 0x0201);
    m_store.GetDevice(1, d);
    EXPECT_EQ(d.mac, 0x0012AB34CD56u);
    m_store.GetDevice(2, d);
    EXPECT_EQ(d.kind, kKindG20A);
    EXPECT_EQ(d.mac, 0xA1B2C3D4E5F6u);
}

TEST_F(ReplyTest, BadDatagramsAreDropped) {
    MakeReply(false);
    Start();
    ASSERT_TRUE(m_units.NextRequest(2000));
    std::array<std::uint8_t, 17> longer{};
    const discovery::Datagram valid = Reply130(0x111111111111);
    std::copy(valid.begin(), valid.end(), longer.begin());
    m_units.Send(longer.data(), longer.size(), m_port);
    m_units.Send(valid.data(), 15, m_port);
    discovery::Datagram lower = valid;
    lower[0] = 'r';
    Reply(lower);
    Reply(discovery::BuildReply(127, 0x0100, 0x111111111111));
    Reply(discovery::BuildReply(132, 0x0100, 0x111111111111));
    Reply(discovery::BuildReply(discovery::kCode57L, 0x0100, 0x111111111111, 0x0101));
    Reply(Reply130(0x222222222222));
    ASSERT_TRUE(StoredAtLeast(1));
    m_reply->StopSearch();
    ASSERT_EQ(m_store.GetDeviceCount(), 1);
    DeviceInfo d;
    m_store.GetDevice(0, d);
    EXPECT_EQ(d.mac, 0x222222222222u);
}

TEST_F(ReplyTest, StopDuringAWindowReturnsPromptly) {
    MakeReply(false);
    Start();
    ASSERT_TRUE(m_units.NextRequest(2000));
    const auto t0 = std::chrono::steady_clock::now();
    m_reply->StopSearch();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("[ figure ] StopSearch returned after %lld ms\n", static_cast<long long>(ms));
    EXPECT_FALSE(m_reply->IsRunning());
    // Generous: a stop that waited for the window or the interface would take seconds.
    EXPECT_LT(ms, 1500);
    EXPECT_FALSE(m_units.NextRequest(100));
}

TEST_F(ReplyTest, StopWithoutSearchReturnsAtOnce) {
    MakeReply(false);
    const auto t0 = std::chrono::steady_clock::now();
    m_reply->StopSearch();
    m_reply->StopSearch();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
}

TEST_F(ReplyTest, SecondStartWhileRunningKeepsTheRunningSearch) {
    MakeReply(true);
    Start(kTarget57L);
    ASSERT_TRUE(Request());
    // A different target and no interfaces: the running search must keep its own.
    m_reply->StartSearch(kTargetG20A, 0, 0, nullptr);
    // The worker is sending this request: a second start must not rewrite it.
    EXPECT_EQ(m_reply->Request(), discovery::BuildRequest(kTarget57L));
    Reply(Reply130(7));
    ASSERT_TRUE(StoredAtLeast(1) && m_clock.Settle());
    m_clock.now += 2;
    EXPECT_TRUE(m_units.NextRequest(2000)) << "still sending to the first interface";
}

TEST_F(ReplyTest, EachInterfaceIsSearchedInTurn) {
    MakeReply(true);
    Start(kTargetListed, 2);
    for (int request = 0; request < 6; ++request) {
        ASSERT_TRUE(Request()) << "request " << request;
        m_clock.now += 2;
    }
    EXPECT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 2000));
    EXPECT_FALSE(m_units.NextRequest(0));
}

TEST(ReplyPortHeld, SearchEndsEmptyAfterTwentyFailedSends) {
    platform::UdpSocket holder;
    ASSERT_TRUE(holder.Open(0, 0));
    CDataManage store;
    ReplyOptions options;
    options.localPort = holder.LocalPort();
    CReply reply(store, options);
    EXPECT_FALSE(reply.IsBound());
    const auto t0 = std::chrono::steady_clock::now();
    reply.StartSearch(kTargetListed, 0, 1, &kLoopbackEntry);
    ASSERT_TRUE(WaitFor([&] { return !reply.IsRunning(); }, 10000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("[ figure ] search with the port held ended after %lld ms\n",
                static_cast<long long>(ms));
    EXPECT_EQ(store.GetDeviceCount(), 0);
}

}  // namespace

namespace {

class BurstTest : public ReplyTest {};

TEST_F(BurstTest, ABurstOfRepliesIsTakenWhole) {
    // Far more replies than a worker pausing after each record could take
    // before the socket's buffer overflowed.
    constexpr int kUnits = 3000;
    // Every reply comes from 127.0.0.1: that address may bring them all.
    m_store.SetLimits(CDataManage::kMaxUnits, CDataManage::kMaxRecords, kUnits);
    MakeReply(false);
    Start();
    ASSERT_TRUE(m_units.NextRequest(2000));
    for (int i = 0; i < kUnits; ++i) {
        Reply(Reply130(0x020000000000u + static_cast<std::uint64_t>(i)));
        if (i % 20 == 19) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(StoredAtLeast(kUnits, 10000)) << m_store.GetDeviceCount() << " stored";
    m_reply->StopSearch();
    DeviceInfo last;
    m_store.GetDevice(kUnits - 1, last);
    EXPECT_EQ(last.mac, 0x020000000000u + kUnits - 1);
}

// A store full after a few hundred units: the full store's rules are the
// same at any size, and the real 65,536 would take a flood that loopback under
// a loaded machine (or Wine) does not carry whole. Every reply here comes from
// 127.0.0.1, so that address's quota is the limit's own.
constexpr int kSmallLimit = 300;

void SetSmallLimit(CDataManage& store) {
    store.SetLimits(kSmallLimit, kSmallLimit, kSmallLimit);
}

// Fills the store to its limit with distinct units, in batches the socket's
// buffer holds whole. Returns the next unused MAC.
std::uint64_t FillStore(LoopbackUnits& units, std::uint16_t port, const CDataManage& store) {
    constexpr int kBatch = 100;
    std::uint64_t mac = 0x0C0000000000;
    while (store.GetDeviceCount() < store.GetMaxUnits()) {
        const int target = std::min(store.GetDeviceCount() + kBatch, store.GetMaxUnits());
        for (int i = store.GetDeviceCount(); i < target; ++i) {
            units.Send(Reply130(mac++), port);
        }
        if (!WaitFor([&] { return store.GetDeviceCount() >= target; }, 5000)) {
            ADD_FAILURE() << "stored " << store.GetDeviceCount() << " of " << target;
            break;
        }
    }
    return mac;
}

TEST_F(BurstTest, AFullStoreNeitherStoresNorRestartsTheWindow) {
    SetSmallLimit(m_store);
    MakeReply(true);
    Start();
    ASSERT_TRUE(Request());
    std::uint64_t mac = FillStore(m_units, m_port, m_store);
    ASSERT_TRUE(m_clock.Settle());
    m_clock.now += 1;
    Reply(Reply130(mac++));
    ASSERT_TRUE(WaitFor([&] { return m_store.UnitLimitReached(); }, 2000));
    ASSERT_TRUE(m_clock.Settle());
    EXPECT_EQ(m_store.GetDeviceCount(), kSmallLimit);
    // Two seconds after the last stored record, one after the refused one.
    m_clock.now += 1;
    EXPECT_TRUE(m_units.NextRequest(2000)) << "a refused reply held the window open";
}

class QuickSearchTest : public ReplyTest {
protected:
    void StartQuick(const QuickSearchTiming& timing) {
        m_entries.fill(kLoopbackEntry);
        m_reply->StartQuickSearch(kTargetListed, 0, 1, m_entries.data(), timing);
    }
};

TEST_F(QuickSearchTest, RepliesAFullStoreRefusesAreNoNewUnits) {
    SetSmallLimit(m_store);
    MakeReply(false);
    QuickSearchTiming timing;
    timing.rounds = 1;
    timing.quietMs = 1000;
    timing.timeoutMs = 60000;
    StartQuick(timing);
    ASSERT_TRUE(m_units.NextRequest(2000));
    std::uint64_t mac = FillStore(m_units, m_port, m_store);
    // A flood of ever new MACs: were they new units, only the deadline would end it.
    const bool ended = WaitFor(
        [&] {
            for (int i = 0; i < 20; ++i) {
                Reply(Reply130(mac++));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return !m_reply->IsRunning();
        },
        15000);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(m_store.UnitLimitReached());
    EXPECT_EQ(m_store.GetDeviceCount(), kSmallLimit);
}

TEST_F(QuickSearchTest, EndsOnceRepliesStopComing) {
    MakeReply(false);
    QuickSearchTiming timing;
    timing.rounds = 2;
    timing.roundGapMs = 50;
    timing.quietMs = 300;
    const auto t0 = std::chrono::steady_clock::now();
    StartQuick(timing);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(m_units.NextRequest(2000)) << "round " << round;
        Reply(Reply130(0x0012AB34CD56));
        Reply(discovery::BuildReply(discovery::kCodeG20A, 0x0137, 0x0012AB34CD57));
    }
    ASSERT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 5000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("[ figure ] quick search with two units ended after %lld ms\n",
                static_cast<long long>(ms));
    EXPECT_GE(ms, 300);
    EXPECT_EQ(m_store.GetDeviceCount(), 4);
    EXPECT_FALSE(m_units.NextRequest(0)) << "no request after the last round";
}

TEST_F(QuickSearchTest, DeadlineEndsASearchThatKeepsFindingUnits) {
    MakeReply(false);
    QuickSearchTiming timing;
    timing.rounds = 1;
    timing.quietMs = 200;
    timing.timeoutMs = 600;
    StartQuick(timing);
    ASSERT_TRUE(m_units.NextRequest(2000));
    std::uint64_t mac = 0x0A0000000000;
    // A new unit every 50 ms would hold a search that waits only for quiet.
    const bool ended = WaitFor(
        [&] {
            Reply(Reply130(++mac));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return !m_reply->IsRunning();
        },
        5000);
    EXPECT_TRUE(ended);
}

TEST(QuickSearchQuiet, EndFollowsTheSlowestFirstAnswerUpToTheCap) {
    QuickSearchTiming t;  // 150%, floor 200, cap 1500
    struct Case {
        int fixedMs;
        std::int64_t lastActivityMs;
        std::int64_t slowestMs;
        std::int64_t endMs;
    };
    const Case cases[] = {
        {0, 100, -1, 1500},                  // nobody answered yet: up to the cap
        {0, 1450, -1, 1650},                 // ... and the floor after a late request
        {0, 100, 100, 300},                  // a quick network: the floor after its last unit
        {0, 300, 300, 500},                  // a burst that took a while: still the floor after it
        {0, 600, 600, 900},                  // slow answers: half as long again
        {0, 900, 320, 1100},                 // a late new unit: the floor after it
        {0, 400, 1200, 1500},                // the cap
        {0, 1400, 1'000'000'000'000, 1600},  // past the cap, the floor after the last unit
        {250, 100, -1, 350},                 // a fixed quiet time ignores the answers
        {2000, 100, 1000, 2100},
    };
    for (const Case& c : cases) {
        t.quietMs = c.fixedMs;
        EXPECT_EQ(QuickSearchEndMs(t, c.lastActivityMs, c.slowestMs), c.endMs)
            << c.fixedMs << " " << c.lastActivityMs << " " << c.slowestMs;
    }
}

// The derived wait over a real socket, with a share that makes it show soon:
// a unit answering about 200 ms after the request keeps the search open until
// about 1.2 s, so a second one answering some 300 ms after it is still listed,
// where the floor alone (200 ms after the last new unit) would have ended the
// search before it. The second unit's own answer then sets the end, six times
// its time, up to the cap. The margins are hundreds of milliseconds, and the
// end is checked against the time the test itself sent the second reply: both
// clocks count whole milliseconds.
TEST_F(QuickSearchTest, SlowFirstAnswerLengthensTheWait) {
    MakeReply(false);
    QuickSearchTiming timing;
    timing.rounds = 1;
    timing.quietFloorMs = 200;
    timing.quietPercent = 600;
    timing.quietCapMs = 3000;
    const auto t0 = std::chrono::steady_clock::now();
    const auto since = [&t0] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - t0)
            .count();
    };
    StartQuick(timing);
    ASSERT_TRUE(m_units.NextRequest(2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Reply(Reply130(0x0012AB34CD56));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::int64_t secondSentMs = since();
    Reply(Reply130(0x0012AB34CD57));
    ASSERT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 10000));
    const std::int64_t ms = since();
    std::printf("[ figure ] second unit sent at %lld ms, search ended at %lld ms\n",
                static_cast<long long>(secondSentMs), static_cast<long long>(ms));
    EXPECT_EQ(m_store.GetDeviceCount(), 2);
    EXPECT_GE(ms, std::min<std::int64_t>(secondSentMs * 6, timing.quietCapMs) - 5);
}

// A lone unit that takes its time is waited for: while nobody has answered, the
// search waits out its cap (1.5 s) rather than its floor.
TEST_F(QuickSearchTest, LoneSlowUnitIsWaitedFor) {
    for (const int delayMs : {400, 900}) {
        m_store.ClearDevices();
        MakeReply(false);
        StartQuick(QuickSearchTiming{});
        ASSERT_TRUE(m_units.NextRequest(2000)) << delayMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        Reply(Reply130(0x0012AB34CD56));
        ASSERT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 10000)) << delayMs;
        EXPECT_EQ(m_store.GetDeviceCount(), 1) << "a unit answering after " << delayMs << " ms";
        m_reply->StopSearch();
        while (m_units.NextRequest(0)) {
        }
    }
}

TEST_F(QuickSearchTest, NobodyAnsweringWaitsTheCap) {
    MakeReply(false);
    const QuickSearchTiming timing;
    const auto t0 = std::chrono::steady_clock::now();
    StartQuick(timing);
    ASSERT_TRUE(WaitFor([&] { return !m_reply->IsRunning(); }, 10000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    std::printf("[ figure ] quick search with no unit ended after %lld ms\n",
                static_cast<long long>(ms));
    // Both clocks count whole milliseconds: the worker's 1500 can be 1499 here.
    EXPECT_GE(ms, timing.quietCapMs - 5);
    EXPECT_EQ(m_store.GetDeviceCount(), 0);
}

TEST_F(QuickSearchTest, StopEndsItPromptly) {
    MakeReply(false);
    StartQuick(QuickSearchTiming{});
    ASSERT_TRUE(m_units.NextRequest(2000));
    const auto t0 = std::chrono::steady_clock::now();
    m_reply->StopSearch();
    EXPECT_FALSE(m_reply->IsRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500));
}

}  // namespace
