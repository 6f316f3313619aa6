// Windows' own order: the socket header before the others.
#include <winsock2.h>

#include <mswsock.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Clock.h"
#include "platform/SocketInit.h"
#include "platform/StopSignal.h"
#include "platform/UdpSocket.h"

namespace platform {

namespace {

thread_local int t_lastError = 0;

sockaddr_in MakeAddr(std::uint32_t addr, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(addr);
    return sa;
}

void StoreSender(const sockaddr_in& sa, std::uint32_t* fromAddr, std::uint16_t* fromPort) {
    if (fromAddr != nullptr) {
        *fromAddr = ntohl(sa.sin_addr.s_addr);
    }
    if (fromPort != nullptr) {
        *fromPort = ntohs(sa.sin_port);
    }
}

SOCKET Sock(std::intptr_t h) {
    return static_cast<SOCKET>(h);
}

int Remember() {
    t_lastError = WSAGetLastError();
    return t_lastError;
}

// What a failed receive tells its caller.
int ReceiveFailure() {
    switch (Remember()) {
        case WSAEWOULDBLOCK:
            return kRecvNothing;
        case WSAEMSGSIZE:
            // The system has taken the datagram off the socket and cut it.
            return kRecvTooLong;
        default:
            return kRecvError;
    }
}

}  // namespace

UdpSocket::~UdpSocket() {
    Close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)),
      m_recvMsg(std::exchange(other.m_recvMsg, nullptr)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, -1);
        m_recvMsg = std::exchange(other.m_recvMsg, nullptr);
    }
    return *this;
}

bool UdpSocket::Open(std::uint32_t addr, std::uint16_t port) {
    Close();
    // Every user of a socket goes through here, so the socket layer is started
    // here too; starting it again costs nothing.
    if (!InitSockets()) {
        t_lastError = WSANOTINITIALISED;
        return false;
    }
    SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        Remember();
        return false;
    }
    // Windows lets a later socket with SO_REUSEADDR take over a bound port;
    // exclusive use keeps the port ours, so "held by another program" is real.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    // A request to an address where nobody listens comes back as an ICMP
    // message, which Windows would report as a failed receive of the next reply.
    BOOL reportReset = FALSE;
    DWORD ignored = 0;
    ::WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &ignored,
               nullptr, nullptr);
    sockaddr_in sa = MakeAddr(addr, port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == SOCKET_ERROR) {
        Remember();
        ::closesocket(s);
        return false;
    }
    m_handle = static_cast<std::intptr_t>(s);
    return true;
}

void UdpSocket::Close() {
    if (m_handle >= 0) {
        ::closesocket(Sock(m_handle));
        m_handle = -1;
    }
    m_recvMsg = nullptr;
}

bool UdpSocket::SetBroadcast(bool on) {
    BOOL v = on ? TRUE : FALSE;
    return IsOpen() && ::setsockopt(Sock(m_handle), SOL_SOCKET, SO_BROADCAST,
                                    reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

bool UdpSocket::SetReuseAddress(bool on) {
    BOOL v = on ? TRUE : FALSE;
    return IsOpen() && ::setsockopt(Sock(m_handle), SOL_SOCKET, SO_REUSEADDR,
                                    reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

bool UdpSocket::SetNonBlocking(bool on) {
    u_long v = on ? 1 : 0;
    return IsOpen() && ::ioctlsocket(Sock(m_handle), FIONBIO, &v) == 0;
}

int UdpSocket::SetReceiveBuffer(int bytes) {
    if (!IsOpen()) {
        return 0;
    }
    ::setsockopt(Sock(m_handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                 sizeof bytes);
    int granted = 0;
    int len = sizeof granted;
    ::getsockopt(Sock(m_handle), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &len);
    return granted;
}

std::uint16_t UdpSocket::LocalPort() const {
    if (!IsOpen()) {
        return 0;
    }
    sockaddr_in sa{};
    int len = sizeof sa;
    if (::getsockname(Sock(m_handle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

int UdpSocket::SendTo(const void* data, std::size_t len, std::uint32_t addr, std::uint16_t port) {
    if (!IsOpen()) {
        return kRecvError;
    }
    sockaddr_in sa = MakeAddr(addr, port);
    const int n = ::sendto(Sock(m_handle), static_cast<const char*>(data), static_cast<int>(len), 0,
                           reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n == SOCKET_ERROR) {
        Remember();
        return kRecvError;
    }
    return n;
}

int UdpSocket::ReceiveFrom(void* data, std::size_t len, std::uint32_t* fromAddr,
                           std::uint16_t* fromPort) {
    if (!IsOpen()) {
        return kRecvError;
    }
    // A receive never waits, whether or not the socket was made non-blocking,
    // as on the other systems.
    if (!WaitReadable(0)) {
        return kRecvNothing;
    }
    sockaddr_in sa{};
    int salen = sizeof sa;
    const int n = ::recvfrom(Sock(m_handle), static_cast<char*>(data), static_cast<int>(len), 0,
                             reinterpret_cast<sockaddr*>(&sa), &salen);
    if (n == SOCKET_ERROR) {
        return ReceiveFailure();
    }
    StoreSender(sa, fromAddr, fromPort);
    return n;
}

bool UdpSocket::ReportDestination() {
    DWORD v = TRUE;
    return IsOpen() && ::setsockopt(Sock(m_handle), IPPROTO_IP, IP_PKTINFO,
                                    reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

int UdpSocket::ReceiveFromTo(void* data, std::size_t len, std::uint32_t* fromAddr,
                             std::uint16_t* fromPort, Destination* to) {
    if (!IsOpen()) {
        return kRecvError;
    }
    if (m_recvMsg == nullptr) {
        LPFN_WSARECVMSG found = nullptr;
        GUID id = WSAID_WSARECVMSG;
        DWORD got = 0;
        if (::WSAIoctl(Sock(m_handle), SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &found,
                       sizeof found, &got, nullptr, nullptr) == SOCKET_ERROR ||
            found == nullptr) {
            Remember();
            return kRecvError;
        }
        m_recvMsg = reinterpret_cast<void (*)()>(found);
    }
    const auto recvMsg = reinterpret_cast<LPFN_WSARECVMSG>(m_recvMsg);
    if (!WaitReadable(0)) {
        return kRecvNothing;
    }
    sockaddr_in sa{};
    WSABUF buffer{static_cast<ULONG>(len), static_cast<char*>(data)};
    char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG msg{};
    msg.name = reinterpret_cast<sockaddr*>(&sa);
    msg.namelen = sizeof sa;
    msg.lpBuffers = &buffer;
    msg.dwBufferCount = 1;
    msg.Control = WSABUF{sizeof control, control};
    DWORD n = 0;
    if (recvMsg(Sock(m_handle), &msg, &n, nullptr, nullptr) == SOCKET_ERROR) {
        return ReceiveFailure();
    }
    StoreSender(sa, fromAddr, fromPort);
    if (to != nullptr) {
        *to = Destination{};
        for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c != nullptr; c = WSA_CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                IN_PKTINFO info;
                std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
                to->addr = ntohl(info.ipi_addr.s_addr);
                to->ifIndex = static_cast<std::uint32_t>(info.ipi_ifindex);
            }
        }
    }
    if ((msg.dwFlags & MSG_TRUNC) != 0) {
        return kRecvTooLong;
    }
    return static_cast<int>(n);
}

bool UdpSocket::WaitReadable(int timeoutMs) {
    if (!IsOpen()) {
        return false;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Sock(m_handle), &readable);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int r = ::select(0, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &timeout);
    return r > 0;
}

bool UdpSocket::WaitReadableOrStop(int timeoutMs) {
    // The console's stop comes on a thread of its own and cannot end a select,
    // so the wait is cut into short slices with a look at the stop between them.
    constexpr int kSliceMs = 20;
    const std::int64_t start = SteadyMillis();
    for (;;) {
        if (!IsOpen() || StopRequested()) {
            return false;
        }
        int slice = kSliceMs;
        if (timeoutMs >= 0) {
            const std::int64_t left = timeoutMs - (SteadyMillis() - start);
            if (left <= 0) {
                return false;
            }
            slice = static_cast<int>(std::min<std::int64_t>(left, kSliceMs));
        }
        if (WaitReadable(slice)) {
            return true;
        }
    }
}

const char* LastSocketErrorText() {
    thread_local char text[256];
    const DWORD n =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(t_lastError), 0, text, sizeof text, nullptr);
    if (n == 0) {
        wsprintfA(text, "socket error %d", t_lastError);
        return text;
    }
    // The system's texts end with a line break.
    for (DWORD i = n; i > 0 && (text[i - 1] == '\r' || text[i - 1] == '\n' || text[i - 1] == ' ');
         --i) {
        text[i - 1] = '\0';
    }
    return text;
}

bool LastErrorWasAddressInUse() {
    return t_lastError == WSAEADDRINUSE;
}

bool LastErrorWasAccessDenied() {
    return t_lastError == WSAEACCES;
}

const char* AccessDeniedText() {
    // Windows answers so both for a port that it keeps back (Hyper-V, WSL and
    // Docker reserve ranges of ports) or a policy blocks, and for one that
    // another program holds for its exclusive use.
    return "access denied: Windows reserves the port (see 'netsh interface ipv4 show "
           "excludedportrange protocol=udp') or a policy blocks it, or another program holds "
           "it for its exclusive use";
}

}  // namespace platform
