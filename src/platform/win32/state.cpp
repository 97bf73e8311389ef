// What the backend does first to return to the state of a process that has
// just started: it has no helper threads to stop.

#include "platform/backend.h"

namespace plat {

void backend::StopHelpers() noexcept {}

} // namespace plat
