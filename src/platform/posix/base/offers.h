// What the system has shown that it offers or lacks: a call the kernel does
// not have, a means the file systems do not support. Each is learnt on first
// use and kept, so that later calls go straight to the means that works; it
// chooses how a call does its work, never what it does. Every one is on one
// list, so that ResetState forgets them all.
#pragma once

#include <atomic>

namespace plat::posix {

// Learnt and read by any thread: it is an atomic.
class TOffer {
public:
  // Joins the list. Offers are made before main() starts (or by a test on
  // its own thread), never while a listing reads entries on several threads.
  TOffer();
  ~TOffer();
  TOffer(const TOffer&) = delete;
  TOffer& operator=(const TOffer&) = delete;

  // Whether it has been learnt yet.
  bool Known() const { return State.load(std::memory_order_relaxed) != osUnknown; }
  // True until it has been learnt to be lacking.
  bool Offered() const { return State.load(std::memory_order_relaxed) != osLacking; }
  void Learn(bool IsOffered) {
    State.store(IsOffered ? osOffered : osLacking, std::memory_order_relaxed);
  }
  void Forget() { State.store(osUnknown, std::memory_order_relaxed); }

private:
  enum TState : int { osUnknown, osOffered, osLacking };
  std::atomic<int> State{osUnknown};
};

// Forgets what every offer has learnt.
void ForgetOffers() noexcept;

} // namespace plat::posix
