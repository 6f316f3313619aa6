// Start-up of the system's socket layer, where the system has one.
#pragma once

namespace platform {

// Makes sockets usable for the rest of the run; false when they cannot be.
bool InitSockets();

}  // namespace platform
