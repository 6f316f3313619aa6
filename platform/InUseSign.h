// A sign for installers that a program of the package is running: its file
// can be neither replaced nor removed until it ends.
#pragma once

namespace platform {

// Puts up the sign `name` for the rest of this process's life; any number of
// processes may hold it at once, and nothing stops the program when it
// cannot be put up. On Windows it is a named mutex in the global namespace,
// so an installer sees it from every session (a scheduled task's, another
// user's); the system takes it down when the last holder ends, however it
// ends. Elsewhere a running program's file can be replaced, and there is no
// sign.
void PutUpInUseSign(const char* name);

}  // namespace platform
