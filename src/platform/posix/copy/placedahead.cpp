#include "platform/posix/copy/placedahead.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace plat::posix {

namespace {

enum TRecordState : int {
  rsFree,
  rsPlacing, // a helper is putting its file in place
  rsPlaced,  // in place ahead of its turn
  rsWithdrawing,
};

struct TRecord {
  std::atomic<int> State{rsFree};
  int DirFd = -1;
  dev_t Device = 0;
  ino_t Inode = 0;
  char Name[NAME_MAX + 1] = {};
};

// How long an end waits for the placings under way, in milliseconds.
constexpr int PlacingWaitMs = 5000;

TRecord Records[MostPlacedAhead];
std::atomic<int> Placing{0};
std::atomic<bool> Closed{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");

// Removes the record's file when its name still holds it, and frees it;
// the caller has moved it from rsPlaced to rsWithdrawing.
void Withdraw(TRecord& Record) noexcept {
  struct stat Now {};
  if (fstatat(Record.DirFd, Record.Name, &Now, AT_SYMLINK_NOFOLLOW) == 0 &&
      Now.st_dev == Record.Device && Now.st_ino == Record.Inode && S_ISREG(Now.st_mode)) {
    unlinkat(Record.DirFd, Record.Name, 0);
  }
  Record.State.store(rsFree);
}

} // namespace

int BeginPlacing() noexcept {
  Placing.fetch_add(1);
  if (!Closed.load()) {
    for (int I = 0; I < MostPlacedAhead; ++I) {
      int Expected = rsFree;
      if (Records[I].State.compare_exchange_strong(Expected, rsPlacing)) {
        return I;
      }
    }
  }
  Placing.fetch_sub(1);
  return -1;
}

void EndPlacing(int Slot, bool Placed, int DirFd, const std::string& Name, dev_t Device,
                ino_t Inode) noexcept {
  TRecord& Record = Records[Slot];
  if (Placed && Name.size() < sizeof Record.Name) {
    Record.DirFd = DirFd;
    Record.Device = Device;
    Record.Inode = Inode;
    std::memcpy(Record.Name, Name.c_str(), Name.size() + 1);
    Record.State.store(rsPlaced);
  } else {
    Record.State.store(rsFree);
  }
  Placing.fetch_sub(1);
}

bool ConfirmPlaced(int Slot) noexcept {
  int Expected = rsPlaced;
  return Records[Slot].State.compare_exchange_strong(Expected, rsFree);
}

void WithdrawPlaced(int Slot) noexcept {
  int Expected = rsPlaced;
  if (Records[Slot].State.compare_exchange_strong(Expected, rsWithdrawing)) {
    Withdraw(Records[Slot]);
  }
}

void WithdrawAllPlaced() noexcept {
  Closed.store(true);
  // A helper that is putting a file in place finishes first: its file is
  // then known. The helpers never take the end signals (pool.cpp); but one
  // may wait for a lock that the program's thread, interrupted, holds: it
  // is waited for a few seconds only, and its file is then left, whole, as
  // a kill would leave it, for the next run to settle.
  for (int Wait = 0; Wait < PlacingWaitMs && Placing.load() != 0; ++Wait) {
    const timespec Pause{0, 1000000};
    nanosleep(&Pause, nullptr);
  }
  // One that the program's thread was withdrawing when the signal came is
  // withdrawn here: the look at its name comes first, so twice does no harm.
  for (auto& Record : Records) {
    int Expected = rsPlaced;
    if (Record.State.compare_exchange_strong(Expected, rsWithdrawing) ||
        Expected == rsWithdrawing) {
      Withdraw(Record);
    }
  }
}

} // namespace plat::posix
