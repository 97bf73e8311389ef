// Returning the backend to the state of a process that has just started.

#include "platform/platform.h"
#include "platform/posix/attributes.h"
#include "platform/posix/change.h"
#include "platform/posix/names.h"
#include "platform/posix/offers.h"

namespace plat {

void ResetState() {
  posix::ForgetTrees();
  posix::ForgetCopies();
  posix::ForgetFileSystems();
  posix::ForgetOffers();
}

} // namespace plat
