// Ctrl+C and a polite kill as a stop request that a tool's wait can end on.
#pragma once

namespace platform {

// Turns SIGINT and SIGTERM into a stop request. From then on the signals are held
// back everywhere except inside UdpSocket::WaitReadableOrStop, so a stop that comes
// between a caller's check and its wait still ends that wait at once. A program
// that calls this must wait only through WaitReadableOrStop.
bool CatchStopSignals();

// True once a stop signal has arrived.
bool StopRequested();

// For a program that polls instead of waiting on a socket: the first Ctrl+C asks
// for a stop, which InterruptRequested then tells; a second one ends the program
// at once, as the system would have done.
bool CatchInterrupt();
bool InterruptRequested();

// After CatchInterrupt, for a program that runs until it is told to stop (a
// service): a polite kill (SIGTERM; on Windows the console's close, log-off
// and shut-down events) asks for the same stop. A second one ends the
// program at once.
bool CatchTerminate();

}  // namespace platform
