// Returning the platform to the state of a process that has just started:
// the backend's helper threads stop, then everything remembered is
// forgotten (remembered.h).

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/remembered.h"

namespace plat {

void ResetState() {
  backend::StopHelpers();
  ForgetEverything();
}

} // namespace plat
