// The leave to remove leftovers: one atomic flag for both backends.

#include "platform/leftovers.h"

#include "platform/platform.h"
#include "platform/remembered.h"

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

namespace {

const TRemembered RemovalRemembered(
    "the leave to remove leftovers", []() noexcept { RemovalAllowed.store(false); },
    []() noexcept { return RemovalAllowed.load(); });

} // namespace

} // namespace plat
