// Windows: whatever the command line holds, the window opens. A file named
// on it opens as the empty document (TARVOlisterApp.cpp).
#include "app/StartOptions.h"

std::optional<int> ReadStartOptions(int /*argc*/, char** /*argv*/) {
    return std::nullopt;
}
