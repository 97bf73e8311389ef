// Returning the backend to the state of a process that has just started:
// the copies planned, the trees and the names of directories, the
// remembered listings of directories and their watches, what the last copy
// left, what each file system keeps of the attribute bits, what the system
// has shown it offers,
// whether listings may remove the leftovers of interrupted copies, and the
// offset from UTC that local times were converted with.
// The worker threads of a listing stay; they hold nothing a call depends on.

#include "platform/leftovers.h"
#include "platform/platform.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/base/offers.h"
#include "platform/posix/change/change.h"
#include "platform/posix/change/trees.h"
#include "platform/posix/copy/leftovers.h"
#include "platform/posix/copy/prepared.h"
#include "platform/posix/listing/dirstatus.h"
#include "platform/posix/listing/readahead.h"
#include "platform/posix/lookup/foldindex.h"
#include "platform/posix/text/localtime.h"

namespace plat {

void ResetState() {
  posix::ForgetPlannedCopies();
  posix::StopHelpers();
  posix::ForgetTrees();
  posix::ForgetIndexes();
  posix::ForgetCopies();
  posix::ForgetFileSystems();
  posix::ForgetMounts();
  posix::ForgetOffers();
  ForgetLeftoverRemoval();
  posix::ForgetUtcOffset();
}

} // namespace plat
