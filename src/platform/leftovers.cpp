// The leave to remove leftovers: one atomic flag for both backends.

#include "platform/leftovers.h"

#include "platform/platform.h"

#include <atomic>

namespace plat {

namespace {

std::atomic<bool> RemovalAllowed{false};

} // namespace

void SetLeftoverRemoval(bool Remove) {
  RemovalAllowed.store(Remove);
}

bool LeftoverRemovalAllowed() {
  return RemovalAllowed.load();
}

void ForgetLeftoverRemoval() {
  RemovalAllowed.store(false);
}

} // namespace plat
