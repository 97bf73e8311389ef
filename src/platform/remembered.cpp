/*
 * Keeps the process-wide list of living TRemembered objects: constructors add to it, destructors
 * remove from it, and ForgetEverything calls each one's Forget.
 */
#include "platform/remembered.h"

#include <algorithm>

namespace plat {

namespace {

// Changed only before main() starts and after it ends.
std::vector<const TRemembered*>& Registered() {
  // Built on first use, so objects made before main() find it ready in whatever order they are
  // constructed.
  static std::vector<const TRemembered*> List;
  return List;
}

} // namespace

TRemembered::TRemembered(const char* What, TForget ForgetIt, THolds HoldsIt)
    : Name(What), Forget(ForgetIt), Holds(HoldsIt) {
  Registered().push_back(this);
}

TRemembered::~TRemembered() {
  auto& List = Registered();
  List.erase(std::remove(List.begin(), List.end(), this), List.end());
}

std::vector<const TRemembered*> EverythingRemembered() {
  return Registered();
}

void ForgetEverything() noexcept {
  for (const TRemembered* Thing : Registered()) {
    Thing->Forget();
  }
}

} // namespace plat
