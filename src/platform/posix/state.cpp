// Returning the backend to the state of a process that has just started:
// the helper threads stop, then everything remembered is forgotten.

#include "platform/leftovers.h"
#include "platform/platform.h"
#include "platform/posix/base/helpers.h"
#include "platform/posix/change/trees.h"
#include "platform/remembered.h"

namespace plat {

void ResetState() {
  posix::StopHelpers();
  ForgetEverything();
  posix::ForgetTrees();
  ForgetLeftoverRemoval();
}

} // namespace plat
