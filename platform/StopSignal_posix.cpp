#include "platform/StopSignal.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int) {
    g_stopRequested = 1;
}

}  // namespace

bool CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGINT, &sa, nullptr) != 0 || sigaction(SIGTERM, &sa, nullptr) != 0) {
        return false;
    }
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    return pthread_sigmask(SIG_BLOCK, &held, nullptr) == 0;
}

bool StopRequested() {
    return g_stopRequested != 0;
}

}  // namespace platform
