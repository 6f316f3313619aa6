/*
 * Sends and receives IPv4 datagrams through one file descriptor, held in m_handle, where -1 means
 * closed. Open has to succeed before the other calls do anything useful; on a closed socket they
 * return false, 0 or kRecvError without a system call. Receiving never blocks, so a caller that
 * wants to sleep uses one of the two waits first and then takes the datagram. Failures of opening,
 * sending and receiving leave their errno in a per-thread variable, which the error functions at
 * the end read.
 */
#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/StopSignal.h"

namespace platform {

namespace {

// Success does not clear it, and a receive that finds nothing waiting overwrites it too, so ask
// for the error right after the failed call and on the same thread.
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

int Fd(std::intptr_t h) {
    return static_cast<int>(h);
}

}  // namespace

UdpSocket::~UdpSocket() {
    Close();
}

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    // Without this test, assigning a socket to itself would close it.
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

bool UdpSocket::Open(std::uint32_t addr, std::uint16_t port) {
    Close();
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        t_lastError = errno;
        return false;
    }
    sockaddr_in sa = MakeAddr(addr, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved before close, which may change errno; LastErrorWasAddressInUse depends on the
        // value from bind.
        t_lastError = errno;
        ::close(fd);
        return false;
    }
    m_handle = fd;
    return true;
}

void UdpSocket::Close() {
    if (m_handle >= 0) {
        ::close(Fd(m_handle));
        m_handle = -1;
    }
}

bool UdpSocket::SetBroadcast(bool on) {
    int v = on ? 1 : 0;
    return IsOpen() && ::setsockopt(Fd(m_handle), SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0;
}

bool UdpSocket::SetReuseAddress(bool on) {
    int v = on ? 1 : 0;
    return IsOpen() && ::setsockopt(Fd(m_handle), SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0;
}

bool UdpSocket::SetNonBlocking(bool on) {
    if (!IsOpen()) {
        return false;
    }
    // The present flags are read first so that only O_NONBLOCK changes. Both receive calls pass
    // MSG_DONTWAIT and do not depend on this setting.
    int flags = ::fcntl(Fd(m_handle), F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(Fd(m_handle), F_SETFL, flags) == 0;
}

int UdpSocket::SetReceiveBuffer(int bytes) {
    if (!IsOpen()) {
        return 0;
    }
    // SO_RCVBUFFORCE passes the system cap when we may; otherwise the plain
    // request is granted up to net.core.rmem_max.
    if (::setsockopt(Fd(m_handle), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        ::setsockopt(Fd(m_handle), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    // Read back because the kernel may grant another size than asked. Linux doubles the request
    // for its own bookkeeping, so 65536 granted in full reads as 131072. Stays 0 if the query
    // fails.
    int granted = 0;
    socklen_t len = sizeof granted;
    ::getsockopt(Fd(m_handle), SOL_SOCKET, SO_RCVBUF, &granted, &len);
    return granted;
}

std::uint16_t UdpSocket::LocalPort() const {
    if (!IsOpen()) {
        return 0;
    }
    // Asks the system rather than remembering Open's argument, since port 0 there lets the kernel
    // choose.
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(Fd(m_handle), reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        return 0;
    }
    return ntohs(sa.sin_port);
}

int UdpSocket::SendTo(const void* data, std::size_t len, std::uint32_t addr, std::uint16_t port) {
    if (!IsOpen()) {
        return kRecvError;
    }
    sockaddr_in sa = MakeAddr(addr, port);
    ssize_t n = ::sendto(Fd(m_handle), data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa),
                         sizeof sa);
    if (n < 0) {
        t_lastError = errno;
        return kRecvError;
    }
    return static_cast<int>(n);
}

int UdpSocket::ReceiveFrom(void* data, std::size_t len, std::uint32_t* fromAddr,
                           std::uint16_t* fromPort) {
    if (!IsOpen()) {
        return kRecvError;
    }
    sockaddr_in sa{};
    socklen_t salen = sizeof sa;
    // MSG_TRUNC makes the kernel report the datagram's real length, so a longer
    // datagram cannot pass for one of exactly `len` bytes.
    ssize_t n = ::recvfrom(Fd(m_handle), data, len, MSG_TRUNC | MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&sa), &salen);
    if (n < 0) {
        t_lastError = errno;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kRecvNothing : kRecvError;
    }
    // Filled in before the length check, so the sender is known for a datagram that is too long as
    // well.
    StoreSender(sa, fromAddr, fromPort);
    // With `len` 512 and a datagram of 600 bytes, n is 600 and the result is kRecvTooLong; the
    // buffer then holds just the first 512.
    if (static_cast<std::size_t>(n) > len) {
        return kRecvTooLong;
    }
    return static_cast<int>(n);
}

bool UdpSocket::ReportDestination() {
    int v = 1;
    return IsOpen() && ::setsockopt(Fd(m_handle), IPPROTO_IP, IP_PKTINFO, &v, sizeof v) == 0;
}

// Uses recvmsg because the destination arrives as a control message beside the data. The kernel
// attaches it only after ReportDestination has succeeded; otherwise `to` is left at zeros.
int UdpSocket::ReceiveFromTo(void* data, std::size_t len, std::uint32_t* fromAddr,
                             std::uint16_t* fromPort, Destination* to) {
    if (!IsOpen()) {
        return kRecvError;
    }
    sockaddr_in sa{};
    iovec iov{data, len};
    // CMSG_SPACE counts the header and padding as well as the in_pktinfo, and the alignment lets
    // the CMSG macros read the bytes as cmsghdr.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &sa;
    msg.msg_namelen = sizeof sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(Fd(m_handle), &msg, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
        t_lastError = errno;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kRecvNothing : kRecvError;
    }
    StoreSender(sa, fromAddr, fromPort);
    if (to != nullptr) {
        *to = Destination{};
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                // Copied out because CMSG_DATA is not guaranteed to be aligned for in_pktinfo.
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                // ipi_addr is the header's destination; ipi_spec_dst would be
                // the local address a reply leaves from.
                to->addr = ntohl(info.ipi_addr.s_addr);
                to->ifIndex = static_cast<std::uint32_t>(info.ipi_ifindex);
            }
        }
    }
    if (static_cast<std::size_t>(n) > len || (msg.msg_flags & MSG_TRUNC) != 0) {
        return kRecvTooLong;
    }
    return static_cast<int>(n);
}

bool UdpSocket::WaitReadable(int timeoutMs) {
    if (!IsOpen()) {
        return false;
    }
    pollfd p{Fd(m_handle), POLLIN, 0};
    int r;
    do {
        // A signal does not end this wait: poll is called again after EINTR, unlike in
        // WaitReadableOrStop.
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & POLLIN) != 0;
}

bool UdpSocket::WaitReadableOrStop(int timeoutMs) {
    if (!IsOpen() || StopRequested()) {
        return false;
    }
    // The stop signals are held back outside this wait; ppoll lets them in only
    // while it sleeps, so none can slip in between the check above and the wait.
    sigset_t waitMask;
    // With a null new set this only reads the thread's mask, so other blocked signals stay blocked
    // during the wait.
    pthread_sigmask(SIG_SETMASK, nullptr, &waitMask);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);
    // 1500 ms becomes 1 s and 500000000 ns. A negative timeout does not use this value, as ppoll
    // then gets a null pointer and waits without end.
    timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
    pollfd p{Fd(m_handle), POLLIN, 0};
    const int r = ::ppoll(&p, 1, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
    // A signal makes ppoll return -1, which gives false here without a retry; that is how a stop
    // gets the caller out of the wait.
    return r > 0 && (p.revents & POLLIN) != 0;
}

const char* LastSocketErrorText() {
    return std::strerror(t_lastError);
}

bool LastErrorWasAddressInUse() {
    return t_lastError == EADDRINUSE;
}

bool LastErrorWasAccessDenied() {
    return t_lastError == EACCES;
}

const char* AccessDeniedText() {
    return "permission denied: the system keeps the port for privileged programs, or a "
           "security policy blocks it";
}

}  // namespace platform
