// ReceiveFromTo over real sockets on 127.0.0.1: what the simulator's
// listening socket relies on, datagram after datagram, also once the socket
// has been moved or opened again.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "support/Loopback.h"

namespace {

using platform::Destination;
using platform::UdpSocket;
using testsupport::kLoopback;

// Receives what SENDER sends to LISTEN, as many times as told, each checked.
void ExpectDatagramsWithDestination(UdpSocket& listen, UdpSocket& sender, int times) {
    std::array<unsigned char, 16> buffer{};
    for (int i = 0; i < times; ++i) {
        SCOPED_TRACE(i);
        const unsigned char sent[3] = {1, 2, static_cast<unsigned char>(i)};
        ASSERT_EQ(sender.SendTo(sent, sizeof sent, kLoopback, listen.LocalPort()), 3);
        ASSERT_TRUE(listen.WaitReadable(5000));
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        Destination to;
        ASSERT_EQ(listen.ReceiveFromTo(buffer.data(), buffer.size(), &from, &fromPort, &to), 3);
        EXPECT_EQ(buffer[2], i);
        EXPECT_EQ(from, kLoopback);
        EXPECT_EQ(fromPort, sender.LocalPort());
        EXPECT_EQ(to.addr, kLoopback);
    }
}

TEST(UdpSocketTest, ReceiveFromToTellsSenderAndDestinationOfEachDatagram) {
    UdpSocket sender;
    ASSERT_TRUE(sender.Open(kLoopback, 0));
    UdpSocket listen;
    ASSERT_TRUE(listen.Open(kLoopback, 0));
    ASSERT_TRUE(listen.ReportDestination());
    std::array<unsigned char, 4> small{};
    EXPECT_EQ(listen.ReceiveFromTo(small.data(), small.size(), nullptr, nullptr, nullptr),
              platform::kRecvNothing);
    ExpectDatagramsWithDestination(listen, sender, 3);

    // Cut, and taken off the socket: the next datagram comes whole.
    const std::array<unsigned char, 8> longer{};
    ASSERT_EQ(sender.SendTo(longer.data(), longer.size(), kLoopback, listen.LocalPort()), 8);
    ASSERT_TRUE(listen.WaitReadable(5000));
    EXPECT_EQ(listen.ReceiveFromTo(small.data(), small.size(), nullptr, nullptr, nullptr),
              platform::kRecvTooLong);
    ExpectDatagramsWithDestination(listen, sender, 1);

    UdpSocket moved(std::move(listen));
    ExpectDatagramsWithDestination(moved, sender, 2);
    EXPECT_EQ(listen.ReceiveFromTo(small.data(), small.size(), nullptr, nullptr, nullptr),
              platform::kRecvError);

    ASSERT_TRUE(moved.Open(kLoopback, 0));
    ASSERT_TRUE(moved.ReportDestination());
    ExpectDatagramsWithDestination(moved, sender, 2);
}

}  // namespace
