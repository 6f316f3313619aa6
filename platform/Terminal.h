// What the tools need to know of their terminal.
#pragma once

#include <string>
#include <vector>

namespace platform {

// True when standard error goes to a terminal, where a progress line may be
// rewritten in place.
bool StandardErrorIsTerminal();

// The program's arguments in UTF-8, the text encoding of everything else the
// tools handle. On Windows they are read again from the system's own wide
// command line: argv holds them in the ANSI code page, where a name such as
// an adapter's "イーサネット" turns into question marks, unless the manifest's
// UTF-8 code page took effect, which older versions of Windows ignore.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the UTF-8 text written to std::cout and std::cerr show right where
// they go to a console: on Windows it is written to the console as UTF-16,
// whatever the console's code page is. Pipes and files get the bytes as they
// are. Call once, before anything is written.
void UseUtf8Console();

// Makes a write to a pipe whose reader has gone fail like any other failed
// write, so that the program can end with its own status, instead of ending
// it by a signal (a closed pipe on Windows fails the write already).
void IgnoreBrokenPipe();

}  // namespace platform
