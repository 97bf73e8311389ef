// Returning the backend to the state of a process that has just started:
// the trees and whether listings may remove the leftovers of interrupted
// copies. The system keeps everything else.

#include "platform/leftovers.h"
#include "platform/platform.h"
#include "platform/win32/trees.h"

namespace plat {

void ResetState() {
  win32::ForgetTrees();
  ForgetLeftoverRemoval();
}

} // namespace plat
