// Helpers for engine tests that run the search against 127.0.0.1.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/Datagram.h"
#include "platform/AddrTableSource.h"
#include "platform/UdpSocket.h"

namespace testsupport {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

// An interface table of `count` copies of 127.0.0.0/31, whose directed
// broadcast address is 127.0.0.1 (127.0.0.1 itself is left out of the table).
class LoopbackAddrTable : public platform::IAddrTableSource {
public:
    explicit LoopbackAddrTable(std::uint32_t count) : m_nCount(count) {}

    // The next reading of the table has this many rows: an interface that
    // goes down or comes up between searches.
    void SetCount(std::uint32_t count) { m_nCount = count; }

    std::uint32_t GetAddrTable(void* buffer, std::uint32_t* size) override {
        const std::uint32_t need = platform::AddrTableBytes(m_nCount);
        if (buffer == nullptr || *size < need) {
            *size = need;
            return platform::kAddrTableInsufficientBuffer;
        }
        const platform::AddrTableHeader header{m_nCount};
        std::memcpy(buffer, &header, sizeof header);
        for (std::uint32_t i = 0; i < m_nCount; ++i) {
            const platform::AddrTableRow row{NetOrder(0x7F000000), i + 1, NetOrder(0xFFFFFFFE)};
            std::memcpy(static_cast<unsigned char*>(buffer) + sizeof header + i * sizeof row, &row,
                        sizeof row);
        }
        return platform::kAddrTableOk;
    }

private:
    static std::uint32_t NetOrder(std::uint32_t host) {
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(host >> 24), static_cast<unsigned char>(host >> 16),
            static_cast<unsigned char>(host >> 8), static_cast<unsigned char>(host)};
        std::uint32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }

    std::uint32_t m_nCount;  // read and set on the searching thread only
};

// A UDP port that was free a moment ago.
inline std::uint16_t FreeUdpPort() {
    platform::UdpSocket s;
    if (!s.Open(kLoopback, 0)) {
        return 0;
    }
    return s.LocalPort();
}

// Polls `done` every few milliseconds until it holds or `timeoutMs` passes.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A clock the test moves by hand, read by the search worker.
struct FakeClock {
    std::atomic<std::int64_t> now{1'000'000};
    std::atomic<int> reads{0};
    std::function<std::int64_t()> Fn() {
        return [this] {
            ++reads;
            return now.load();
        };
    }
    // Waits until the worker has read the clock again, so that whatever it was
    // doing when the test saw its last effect (a send, a record) has taken its
    // time reading before the test moves the clock.
    bool Settle(int timeoutMs = 2000) {
        const int seen = reads.load();
        return WaitFor([&] { return reads.load() > seen; }, timeoutMs);
    }
};

// The units' side of the loopback: receives the requests and sends replies
// back to the searcher's port from 127.0.0.1.
class LoopbackUnits {
public:
    LoopbackUnits() { m_socket.Open(kLoopback, 0); }
    std::uint16_t Port() const { return m_socket.LocalPort(); }

    // Takes one request off the socket; false when none came in time.
    bool NextRequest(int timeoutMs, discovery::Datagram* out = nullptr) {
        if (!m_socket.WaitReadable(timeoutMs)) {
            return false;
        }
        discovery::Datagram d{};
        std::uint32_t from = 0;
        const int n = m_socket.ReceiveFrom(d.data(), d.size(), &from, &m_searcherPort);
        if (out != nullptr) {
            *out = d;
        }
        return n == static_cast<int>(d.size());
    }

    void Send(const void* data, std::size_t len, std::uint16_t port) {
        m_socket.SendTo(data, len, kLoopback, port);
    }
    void Send(const discovery::Datagram& d, std::uint16_t port) { Send(d.data(), d.size(), port); }

    // The port of the last request taken: where its answers go.
    std::uint16_t SearcherPort() const { return m_searcherPort; }

private:
    platform::UdpSocket m_socket;
    std::uint16_t m_searcherPort = 0;
};

// Units that answer each request, as real ones do, with the replies they are
// given at the time; a test changes them between searches.
class AnsweringUnits {
public:
    AnsweringUnits()
        : m_thread([this] {
              while (!m_bStop.load()) {
                  if (!m_units.NextRequest(20)) {
                      continue;
                  }
                  std::vector<discovery::Datagram> replies;
                  {
                      std::lock_guard<std::mutex> lock(m_mutex);
                      replies = m_replies;
                  }
                  for (const discovery::Datagram& reply : replies) {
                      m_units.Send(reply, m_units.SearcherPort());
                  }
                  ++m_nRequests;
              }
          }) {}
    ~AnsweringUnits() {
        m_bStop.store(true);
        m_thread.join();
    }
    AnsweringUnits(const AnsweringUnits&) = delete;
    AnsweringUnits& operator=(const AnsweringUnits&) = delete;

    std::uint16_t Port() const { return m_units.Port(); }
    void Set(std::vector<discovery::Datagram> replies) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies = std::move(replies);
    }
    int Requests() const { return m_nRequests.load(); }

private:
    LoopbackUnits m_units;
    std::mutex m_mutex;
    std::vector<discovery::Datagram> m_replies;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nRequests{0};
    std::thread m_thread;
};

}  // namespace testsupport
