// What the platform remembers from one call to the next, process-wide:
// caches that save work, what the system has shown it offers, the trees,
// what the last copy left, the leave to remove leftovers, the offset from
// UTC. Each thing registers where it is defined, with how it is forgotten
// and how to tell whether it holds anything, so that ResetState forgets it
// with all the rest and a test can see that it does.
#pragma once

#include <vector>

namespace plat {

class TRemembered {
public:
  using TForget = void (*)() noexcept;
  using THolds = bool (*)() noexcept;
  // Made at namespace scope, before main() starts.
  TRemembered(const char* Name, TForget Forget, THolds Holds);
  ~TRemembered();
  TRemembered(const TRemembered&) = delete;
  TRemembered& operator=(const TRemembered&) = delete;

  const char* const Name; // what is remembered, for a test to name
  const TForget Forget;   // forgets it: the state of a process just started
  const THolds Holds;     // whether it holds anything now
};

// Everything registered, in no particular order.
std::vector<const TRemembered*> EverythingRemembered();

// Forgets everything registered. The helpers must have stopped: nothing
// else may touch what is forgotten meanwhile.
void ForgetEverything() noexcept;

} // namespace plat
