#include "platform/InUseSign.h"

namespace platform {

void PutUpInUseSign(const char* /*name*/) {}

}  // namespace platform
