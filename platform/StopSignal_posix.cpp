#include "platform/StopSignal.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>

namespace platform {

namespace {

// Set in a signal handler, which may run on any of the process's threads,
// and read on another: a lock-free atomic is safe in both places.
std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) {
    g_stopRequested.store(true);
}

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
    std::signal(SIGINT, SIG_DFL);
}

extern "C" void OnTerminate(int) {
    g_interrupted.store(true);
    std::signal(SIGTERM, SIG_DFL);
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
    return g_stopRequested.load();
}

bool CatchInterrupt() {
    return std::signal(SIGINT, OnInterrupt) != SIG_ERR;
}

bool InterruptRequested() {
    return g_interrupted.load();
}

bool CatchTerminate() {
    return std::signal(SIGTERM, OnTerminate) != SIG_ERR;
}

}  // namespace platform
