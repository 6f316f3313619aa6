// A hostile network for the flood tests: sends COUNT datagrams to ADDR (UDP
// port 12104 unless --port says otherwise) as fast as the kernel takes them.
// Half are replies a search accepts, each from a unit with a random MAC and
// firmware version; half are garbage of every length from 0 to 1500 bytes,
// with the near misses (15 and 17 bytes, a bad magic, a revision or kind a
// search refuses) among them. Prints how many it sent and how long it took.
//
// With --from, the datagrams come from N consecutive local addresses in turn
// (a batch from each), as from a flood that forges many senders; without it,
// from whatever address the kernel picks.
//
// Linux only, like the network tests that run it from a namespace of their own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "discovery/Datagram.h"

namespace {

constexpr std::uint64_t kMaxCount = 100'000'000;
constexpr std::size_t kMaxLength = 1500;
constexpr std::size_t kBatch = 256;

void Usage() {
    std::fputs(
        "usage: flooder ADDR COUNT [--port PORT] [--seed SEED] [--from FIRST --sources N]\n"
        "Sends COUNT datagrams (at most 100000000) to ADDR:PORT (default 12104):\n"
        "half valid replies with random MACs, half garbage of every length.\n"
        "--from: send from the N (default 1, at most 65536) local addresses from FIRST on,\n"
        "a batch from each in turn.\n",
        stderr);
}

constexpr std::uint64_t kMaxSources = 65536;

struct Args {
    sockaddr_in to{};
    std::uint64_t count = 0;
    std::uint64_t seed = 1;
    bool bindSources = false;
    std::uint32_t firstSource = 0;  // host order
    std::uint64_t sources = 1;
};

bool ParseNumber(const char* text, std::uint64_t max, std::uint64_t& out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v > max) {
        return false;
    }
    out = v;
    return true;
}

bool Parse(int argc, char** argv, Args& args) {
    std::vector<std::string> positional;
    std::uint64_t port = discovery::kLocalPort;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--port" || a == "--seed" || a == "--sources") && i + 1 < argc) {
            const bool ok = a == "--port"   ? ParseNumber(argv[++i], 65535, port)
                            : a == "--seed" ? ParseNumber(argv[++i], UINT64_MAX, args.seed)
                                            : ParseNumber(argv[++i], kMaxSources, args.sources);
            if (!ok) {
                return false;
            }
        } else if (a == "--from" && i + 1 < argc) {
            in_addr from{};
            if (inet_pton(AF_INET, argv[++i], &from) != 1) {
                return false;
            }
            args.bindSources = true;
            args.firstSource = ntohl(from.s_addr);
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 || port == 0 || args.sources == 0) {
        return false;
    }
    if (!args.bindSources && args.sources != 1) {
        return false;
    }
    if (args.bindSources && args.sources - 1 > UINT32_MAX - args.firstSource) {
        return false;
    }
    args.to.sin_family = AF_INET;
    args.to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, positional[0].c_str(), &args.to.sin_addr) != 1) {
        return false;
    }
    return ParseNumber(positional[1].c_str(), kMaxCount, args.count) && args.count > 0;
}

class CFloodMaker {
public:
    explicit CFloodMaker(std::uint64_t seed) : m_rng(seed) {}

    // Writes the next datagram into `buf` and returns its length.
    std::size_t Next(std::uint8_t* buf, bool valid) {
        if (valid) {
            return Copy(buf, ValidReply());
        }
        switch (Below(8)) {
            case 0: {  // a valid reply one byte short or one byte long
                const discovery::Datagram d = ValidReply();
                std::memcpy(buf, d.data(), d.size());
                if (Below(2) == 0) {
                    return d.size() - 1;
                }
                buf[d.size()] = static_cast<std::uint8_t>(Below(256));
                return d.size() + 1;
            }
            case 1: {  // 16 bytes with a spoilt magic, a newer revision or a kind beyond all
                discovery::Datagram d = ValidReply();
                switch (Below(3)) {
                    case 0: {
                        const std::size_t at = Below(5);
                        d[at] = static_cast<std::uint8_t>(d[at] ^ (1u + Below(255)));
                        break;
                    }
                    case 1: {
                        const std::size_t revision = 0x0101 + Below(0xFFFF - 0x0100);
                        d[5] = static_cast<std::uint8_t>(revision >> 8);
                        d[6] = static_cast<std::uint8_t>(revision & 0xFF);
                        break;
                    }
                    default:
                        d[7] = static_cast<std::uint8_t>((132 + Below(252)) & 0xFF);
                        break;
                }
                return Copy(buf, d);
            }
            case 2: {  // a kind code the list never shows, or an unknown one
                static constexpr std::array<std::uint8_t, 4> kKinds = {129, 131, 0, 255};
                const discovery::Datagram d =
                    discovery::BuildReply(kKinds[Below(kKinds.size())], Word(), Mac(), 0x0100);
                return Copy(buf, d);
            }
            default: {  // any length, any bytes
                const std::size_t len = Below(kMaxLength + 1);
                for (std::size_t i = 0; i < len; ++i) {
                    buf[i] = static_cast<std::uint8_t>(m_rng());
                }
                return len;
            }
        }
    }

private:
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(m_rng() % n); }
    std::uint16_t Word() { return static_cast<std::uint16_t>(m_rng()); }
    std::uint64_t Mac() { return m_rng() & 0xFFFFFFFFFFFFu; }

    discovery::Datagram ValidReply() {
        const std::uint8_t kind = Below(2) == 0 ? discovery::kCodeG20A : discovery::kCode57L;
        return discovery::BuildReply(kind, Word(), Mac(), 0x0100);
    }

    static std::size_t Copy(std::uint8_t* buf, const discovery::Datagram& d) {
        std::memcpy(buf, d.data(), d.size());
        return d.size();
    }

    std::mt19937_64 m_rng;
};

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!Parse(argc, argv, args)) {
        Usage();
        return 2;
    }
    // Unconnected: a closed port answers with ICMP errors, which would make a
    // connected socket's next send fail.
    std::vector<int> fds;
    const auto closeAll = [&fds] {
        for (const int fd : fds) {
            close(fd);
        }
    };
    for (std::uint64_t s = 0; s < args.sources; ++s) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) {
            std::perror("flooder: socket");
            closeAll();
            return 1;
        }
        fds.push_back(fd);
        if (!args.bindSources) {
            continue;
        }
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(args.firstSource + static_cast<std::uint32_t>(s));
        if (bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            std::fprintf(stderr, "flooder: cannot send from %s: %s\n", text, std::strerror(errno));
            closeAll();
            return 1;
        }
    }

    std::vector<std::array<std::uint8_t, kMaxLength + 1>> bufs(kBatch);
    std::array<iovec, kBatch> iov{};
    std::array<mmsghdr, kBatch> msgs{};
    CFloodMaker maker(args.seed);
    std::uint64_t sent = 0;
    std::uint64_t valid = 0;
    std::uint64_t made = 0;
    std::uint64_t failures = 0;
    std::size_t batch = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (sent < args.count) {
        const int fd = fds[batch++ % fds.size()];
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, args.count - sent));
        for (std::size_t i = 0; i < n; ++i) {
            const bool isValid = (made++ % 2) == 0;
            valid += isValid ? 1 : 0;
            iov[i].iov_base = bufs[i].data();
            iov[i].iov_len = maker.Next(bufs[i].data(), isValid);
            msgs[i] = {};
            msgs[i].msg_hdr.msg_name = &args.to;
            msgs[i].msg_hdr.msg_namelen = sizeof args.to;
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        std::size_t done = 0;
        while (done < n) {
            const int r = sendmmsg(fd, msgs.data() + done, static_cast<unsigned>(n - done), 0);
            if (r > 0) {
                done += static_cast<std::size_t>(r);
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            // The datagram the kernel would not take (no route, a full queue)
            // still counts against the bound, so the tool always ends.
            ++failures;
            ++done;
        }
        sent += n;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    closeAll();
    std::printf(
        "flooder: sent %llu datagrams (%llu valid replies, %llu refused by the kernel) in %lld "
        "ms\n",
        static_cast<unsigned long long>(sent - failures), static_cast<unsigned long long>(valid),
        static_cast<unsigned long long>(failures), static_cast<long long>(ms));
    return 0;
}
