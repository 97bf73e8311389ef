// What the backend does first to return to the state of a process that has
// just started: its helper threads stop, so that nothing else touches what
// is then forgotten.

#include "platform/backend.h"
#include "platform/posix/base/helpers.h"

namespace plat {

void backend::StopHelpers() noexcept {
  posix::StopHelpers();
}

} // namespace plat
