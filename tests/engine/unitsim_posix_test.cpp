// The real tarvo-unitsim on 127.0.0.1, asked the way a searcher asks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "discovery/Datagram.h"
#include "platform/UdpSocket.h"
#include "support/Loopback.h"
#include "support/SimProcess.h"

namespace {

// Keeps the sender beside the payload, since the tests check where a reply came from as well as
// what it holds.
struct Received {
    std::vector<std::uint8_t> bytes;
    std::uint32_t fromAddr = 0;
    std::uint16_t fromPort = 0;
};

// Collects datagrams until `count` have come or `timeoutMs` has passed.
std::vector<Received> ReceiveUpTo(platform::UdpSocket& s, std::size_t count, int timeoutMs) {
    std::vector<Received> got;
    // One deadline covers the whole collection, so datagrams that trickle in cannot stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !s.WaitReadable(static_cast<int>(left))) {
            break;
        }
        Received r;
        // The buffer is larger than the 16-byte datagram on purpose: a 17-byte reply arrives
        // whole, and its extra byte shows up in the comparison.
        r.bytes.resize(64);
        const int n = s.ReceiveFrom(r.bytes.data(), r.bytes.size(), &r.fromAddr, &r.fromPort);
        // A negative result adds nothing and the loop tries again until the deadline; a result of
        // 0 is kept as an entry without bytes.
        if (n >= 0) {
            r.bytes.resize(static_cast<std::size_t>(n));
            got.push_back(r);
        }
    }
    return got;
}

// SetUp only opens the searcher's socket and picks the port. Each test starts the simulator
// itself, because its units differ, and must do so before SendRequest.
class unitsimProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_searcher.Open(testsupport::kLoopback, 0));
        m_port = testsupport::FreeUdpPort();
        // A fatal failure in SetUp keeps the test body from running, so no simulator is started on
        // port 0.
        ASSERT_NE(m_port, 0);
    }

    bool StartSim(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", std::to_string(m_port)});
        return m_sim.Start(TARVO_UNITSIM_PATH, args);
    }

    void SendRequest(SearchTarget target) {
        const discovery::Datagram request = discovery::BuildRequest(target);
        // A failed ASSERT here leaves only this helper; the calling test goes on and then fails on
        // its missing reply.
        ASSERT_EQ(m_searcher.SendTo(request.data(), request.size(), testsupport::kLoopback, m_port),
                  16);
    }

    platform::UdpSocket m_searcher;
    std::uint16_t m_port = 0;
    testsupport::SimProcess m_sim;
};

TEST_F(unitsimProcess, AnswersFromTheUnitAddressAndStopsCleanly) {
    ASSERT_TRUE(StartSim({"--unit", "130,0012AB34CD56,0x0137,127.0.0.1"})) << m_sim.Error();
    SendRequest(kTargetListed);

    const auto got = ReceiveUpTo(m_searcher, 1, 5000);
    ASSERT_EQ(got.size(), 1u);
    // The same values as in the --unit argument: code 130, version 0x0137, MAC 0012AB34CD56.
    const discovery::Datagram want = discovery::BuildReply(130, 0x0137, 0x0012AB34CD56);
    EXPECT_EQ(got[0].bytes, std::vector<std::uint8_t>(want.begin(), want.end()));
    EXPECT_EQ(got[0].fromAddr, testsupport::kLoopback);
    EXPECT_NE(got[0].fromPort, m_port);  // replies leave from the unit's own socket
    EXPECT_EQ(m_sim.Stop(), 0);
}

TEST_F(unitsimProcess, FaultyLengthsAndRequestCount) {
    const std::string countFile = ::testing::TempDir() + "unitsim-count-" + std::to_string(m_port);
    ASSERT_TRUE(StartSim({"--unit", "128,000000000015,1.37,127.0.0.1,short15", "--unit",
                          "128,000000000017,1.37,127.0.0.1,long17", "--count-requests", countFile}))
        << m_sim.Error();
    SendRequest(kTargetG20A);
    // Three bytes cannot be a 16-byte request. They leave from the searcher's socket, so an answer
    // would come back there.
    const std::uint8_t junk[3] = {1, 2, 3};
    m_searcher.SendTo(junk, sizeof junk, testsupport::kLoopback, m_port);

    auto got = ReceiveUpTo(m_searcher, 2, 5000);
    ASSERT_EQ(got.size(), 2u);
    // The two units may answer in either order, so the shorter reply is put first.
    if (got[0].bytes.size() > got[1].bytes.size()) {
        std::swap(got[0], got[1]);
    }
    const discovery::Datagram short15 = discovery::BuildReply(128, 0x0137, 0x15);
    const discovery::Datagram long17 = discovery::BuildReply(128, 0x0137, 0x17);
    // The short reply is the normal 16 bytes without the last one; the long reply is all 16 plus a
    // zero.
    EXPECT_EQ(got[0].bytes, std::vector<std::uint8_t>(short15.begin(), short15.begin() + 15));
    std::vector<std::uint8_t> wantLong(long17.begin(), long17.end());
    wantLong.push_back(0);
    EXPECT_EQ(got[1].bytes, wantLong);

    // The junk datagram counts as received but is not answered.
    const bool counted = testsupport::WaitFor(
        [&] {
            // Each poll opens the file afresh; one that is missing or still empty fails the read
            // and counts as not yet.
            std::ifstream in(countFile);
            int n = 0;
            return (in >> n) && n == 2;
        },
        5000);
    EXPECT_TRUE(counted);
    EXPECT_TRUE(ReceiveUpTo(m_searcher, 1, 0).empty());
    EXPECT_EQ(m_sim.Stop(), 0);
    std::remove(countFile.c_str());
}

TEST_F(unitsimProcess, UnboundUnitAddressIsNamed) {
    // 192.0.2.1 (documentation range) is on no interface of a test machine.
    EXPECT_FALSE(StartSim({"--unit", "128,000000000001,1.37,192.0.2.1"}));
    EXPECT_NE(m_sim.Error().find("192.0.2.1"), std::string::npos) << m_sim.Error();
}

}  // namespace
