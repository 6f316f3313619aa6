#include "platform/StopSignal.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>

namespace platform {

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;
volatile std::sig_atomic_t g_interrupted = 0;

void OnStopSignal(int) {
    g_stopRequested = 1;
}

extern "C" void OnInterrupt(int) {
    g_interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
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

bool CatchInterrupt() {
    return std::signal(SIGINT, OnInterrupt) != SIG_ERR;
}

bool InterruptRequested() {
    return g_interrupted != 0;
}

}  // namespace platform
