#include <windows.h>

#include <atomic>

#include "platform/StopSignal.h"

namespace platform {

namespace {

std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_interrupts{0};

// Runs on a thread of its own that the console starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            g_stopRequested.store(true);
            return TRUE;
        default:
            return FALSE;
    }
}

// The first Ctrl+C is ours; from the second on the system's own handler ends
// the program.
BOOL WINAPI OnInterrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return g_interrupts.fetch_add(1) == 0 ? TRUE : FALSE;
    }
    return FALSE;
}

// The system ends the program once this returns, and at the latest 5 s
// after the event: the handler's thread waits for the main thread to finish
// what it writes and return from main.
BOOL WINAPI OnTerminate(DWORD event) {
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        g_interrupts.fetch_add(1);
        Sleep(4500);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

bool CatchStopSignals() {
    return SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != 0;
}

bool StopRequested() {
    return g_stopRequested.load();
}

bool CatchInterrupt() {
    return SetConsoleCtrlHandler(&OnInterrupt, TRUE) != 0;
}

bool InterruptRequested() {
    return g_interrupts.load() > 0;
}

bool CatchTerminate() {
    return SetConsoleCtrlHandler(&OnTerminate, TRUE) != 0;
}

}  // namespace platform
