// The command line as the desktop program reads it before its toolkit starts.
#pragma once

#include <optional>

// How the program names itself in what it says on the standard streams.
inline constexpr const char* kProgramName = "tarvo-lister";

// The exit status when the program is to end without a window (its help, its
// version, a usage error, each said on the standard streams); nothing when it
// is to start. On Windows it always starts, as windowed programs do there:
// it has no console to answer in, and an option it does not know is passed
// over.
std::optional<int> ReadStartOptions(int argc, char** argv);
