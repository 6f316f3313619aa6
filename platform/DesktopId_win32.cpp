#include "platform/DesktopId.h"

namespace platform {

void SetDesktopId(const char* /*id*/) {}

}  // namespace platform
