// A small IPv4 UDP socket: the only socket type the programs need.
// Addresses are 32-bit values with the first octet most significant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Result of ReceiveFrom when nothing is waiting, or when the datagram taken did
// not fit the buffer: callers must never see a cut datagram as a whole one.
inline constexpr int kRecvNothing = -1;
inline constexpr int kRecvTooLong = -2;
inline constexpr int kRecvError = -3;

// Where a received datagram was going: the address it was sent to (one of
// ours, a subnet's broadcast or 255.255.255.255) and the index of the
// interface it came in on; zeros when the system did not say.
struct Destination {
    std::uint32_t addr = 0;
    std::uint32_t ifIndex = 0;
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;

    // Creates the socket and binds it to addr:port (addr 0 = every local address,
    // port 0 = any free port). Returns false and leaves the object closed on failure.
    bool Open(std::uint32_t addr, std::uint16_t port);
    void Close();
    bool IsOpen() const { return m_handle >= 0; }

    bool SetBroadcast(bool on);
    bool SetNonBlocking(bool on);
    bool SetReuseAddress(bool on);
    // Asks the kernel for a receive buffer of at least `bytes`; returns the size granted.
    int SetReceiveBuffer(int bytes);

    // The port the socket is bound to, or 0.
    std::uint16_t LocalPort() const;

    // Returns the number of bytes sent, or a negative value.
    int SendTo(const void* data, std::size_t len, std::uint32_t addr, std::uint16_t port);

    // Returns the datagram's length, or one of the kRecv values above. A datagram
    // longer than `len` is taken off the socket and reported as kRecvTooLong.
    int ReceiveFrom(void* data, std::size_t len, std::uint32_t* fromAddr,
                    std::uint16_t* fromPort = nullptr);

    // Has the system tell, for every datagram received from now on, where it
    // was sent (ReceiveFromTo). False when it cannot.
    bool ReportDestination();
    // ReceiveFrom, and where the datagram was sent.
    int ReceiveFromTo(void* data, std::size_t len, std::uint32_t* fromAddr, std::uint16_t* fromPort,
                      Destination* to);

    // Waits up to `timeoutMs` for a datagram to arrive; true when one is waiting.
    bool WaitReadable(int timeoutMs);
    // The same wait (a negative timeout waits without end), also ended at once by a
    // stop signal caught with CatchStopSignals (platform/StopSignal.h). False on
    // timeout, on a stop and on any other signal; check StopRequested afterwards.
    bool WaitReadableOrStop(int timeoutMs);

private:
    std::intptr_t m_handle = -1;
#ifdef _WIN32
    // WSARecvMsg, which Windows gives only through the socket's provider:
    // looked up on the first ReceiveFromTo and kept while the socket is open.
    void (*m_recvMsg)() = nullptr;
#endif
};

// The last socket error as text, for the tools' messages.
const char* LastSocketErrorText();
// True when the last failed Open was because the port is held by another socket.
bool LastErrorWasAddressInUse();
// True when the last failed Open was refused by the system itself (access
// denied); AccessDeniedText says what that means on this system.
bool LastErrorWasAccessDenied();
const char* AccessDeniedText();

}  // namespace platform
