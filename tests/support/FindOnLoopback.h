// The whole of tarvo-find, run in the test's process against units on
// 127.0.0.1 that answer as long as it runs.
#pragma once

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/FindCli.h"
#include "discovery/Datagram.h"
#include "platform/Clock.h"
#include "support/Loopback.h"

namespace testsupport {

// The unit RunFindOnLoopback's units are unless told otherwise.
inline constexpr std::uint64_t kChattyMac = 0x00AA00000001;

// Units that answer every 20 ms whether asked or not, so a window never closes.
class ChattyUnits {
public:
    ChattyUnits(std::uint16_t searcherPort, std::vector<discovery::Datagram> replies)
        : m_thread([this, searcherPort, replies] {
              for (std::size_t i = 0; !m_bStop.load(); ++i) {
                  m_units.Send(replies[i % replies.size()], searcherPort);
                  platform::SleepMs(20);
              }
          }) {}
    ~ChattyUnits() {
        m_bStop.store(true);
        m_thread.join();
    }
    ChattyUnits(const ChattyUnits&) = delete;
    ChattyUnits& operator=(const ChattyUnits&) = delete;

private:
    LoopbackUnits m_units;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

inline findcli::SearchConfig LoopbackConfig(LoopbackAddrTable& table, std::uint16_t unitPort) {
    findcli::SearchConfig config;
    config.localPort = FreeUdpPort();
    config.unitPort = unitPort;
    config.addrSource = &table;
    return config;
}

struct FindRun {
    int status = -1;
    std::string err;
};

// The whole program over loopback, with units that answer as long as it runs
// (one unless told), and the search's settings as `adjust` leaves them.
inline FindRun RunFindOnLoopback(std::vector<const char*> args, std::ostream& out,
                                 bool terminal = false,
                                 const std::function<void(findcli::SearchConfig&)>& adjust = {},
                                 std::vector<discovery::Datagram> replies = {
                                     discovery::BuildReply(discovery::kCode57L, 0x0137,
                                                           kChattyMac)}) {
    LoopbackAddrTable table(1);
    LoopbackUnits silent;
    findcli::FindEnvironment env;
    env.search = LoopbackConfig(table, silent.Port());
    env.search.tickMs = 5;
    if (adjust) {
        adjust(env.search);
    }
    env.showProgress = terminal;
    ChattyUnits units(env.search.localPort, std::move(replies));
    args.insert(args.begin(), "tarvo-find");
    std::ostringstream err;
    FindRun run;
    run.status = findcli::RunFind(static_cast<int>(args.size()), args.data(), out, err, env);
    run.err = err.str();
    return run;
}

}  // namespace testsupport
