// Why a listing kept this way is the directory as it is now.
//
// The watch is made first; then the notices queued so far are taken (those
// of this watch dropped, as no listing of it is kept yet); then the
// directory is read; then every notice queued since is applied in order, a
// made name added to the set, a removed one taken out, whatever the set held
// before. Take any one name. If no change is made to it after the notices
// were first taken, it stays in the directory all through the reading or
// stays out all through it: a reading returns every entry that stays in
// place while it runs, and the reading tells which. If changes are made to
// it after that, each is told in a notice, queued in the order the changes
// were made, and the last one applied leaves the name as the last change
// left it, which is how it is now. A notice that was dropped tells of a
// change that was complete before the reading began, which the reading
// shows.
//
// Before every answer the queue is taken to its end, without waiting. The
// notice of a change is queued before the call that made it returns, so
// every change that was complete before the answer, this process's own or
// another program's, is in the listing. A change made at the same time as
// the lookup may or may not be, as it may or may not be in a fresh reading.
//
// The kernel hands out the same watch for the same directory however it is
// named, and a new number for each new watch (numbers are not handed out
// again until they wrap around), so a listing is found by its watch: each
// lookup watches its directory (again) and takes the listing of the watch it
// is given, so that a listing whose watch has ended is never used again. When a
// watch ends (the directory was removed, its file system unmounted, or the
// watch was ended here), and when the directory is moved, the listing goes. When the queue
// overflows, notices were lost: the notifier is closed, ending every watch, and each listing is
// read anew on its next use.

#include "platform/posix/lookup/foldindex.h"

#include "platform/listing.h"
#include "platform/posix/base/fd.h"
#include "platform/posix/listing/dirstream.h"
#include "platform/posix/lookup/notify.h"
#include "platform/remembered.h"
#include "platform/rtl.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unordered_map>

namespace plat::posix {

namespace {

// Stands for every name that equals Name without regard to ASCII case, and
// comes before all of them.
struct TFoldedKey {
  std::string_view Name;
};

// The listing order (NameBefore): the names that differ only in case stand
// together, in name order.
struct TFoldedOrder {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const { return NameBefore(A, B); }
  bool operator()(TFoldedKey A, std::string_view B) const {
    return rtl::CompareTextAscii(A.Name, B) <= 0;
  }
  bool operator()(std::string_view A, TFoldedKey B) const {
    return rtl::CompareTextAscii(A, B.Name) < 0;
  }
};

struct TListing {
  std::set<std::string, TFoldedOrder> Names; // exactly as the directory holds them
  std::uint64_t LastUse = 0;
};

// Every listing kept, and the notifier; any thread looks up and keeps
// listings, under Lock.
struct TIndexes {
  std::mutex Lock;
  TFd Notifier;
  bool NoNotifier = false; // the notifier could not be opened
  std::unordered_map<int, TListing> ByWatch;
  std::uint64_t Uses = 0;
  std::unordered_map<int, int> Pins; // watch -> pins held on it
  std::uint64_t Broken = 0;          // see PinsBroken
  std::uint64_t NotifierMade = 0;    // counts the notifiers opened
};

TIndexes& Indexes() {
  static TIndexes Held;
  return Held;
}

void Forget(TIndexes& Held) {
  Held.ByWatch.clear();
  Held.Notifier.Reset();
  // Every watch ends with the notifier, the pinned ones too.
  Held.Pins.clear();
  ++Held.Broken;
}

// Opens the notifier unless it is open. False when there is none to be had.
bool HaveNotifier(TIndexes& Held) {
  if (Held.Notifier.IsOpen()) {
    return true;
  }
  if (Held.NoNotifier || OpenNotifier(Held.Notifier) != 0) {
    Held.NoNotifier = true;
    return false;
  }
  ++Held.NotifierMade;
  return true;
}

// What taking the queued notices showed besides the changes applied.
struct TTaken {
  bool Overflowed = false; // notices were lost
  int Watched = -1;        // a watch just made, whose end is looked out for
  bool WatchedEnded = false;
};

void Apply(TIndexes& Held, const TNotice& Notice, TTaken& Taken) {
  if (Notice.Kind == TNoticeKind::nkOverflow) {
    Taken.Overflowed = true;
    return;
  }
  const bool Ends =
      Notice.Kind == TNoticeKind::nkDropWatch || Notice.Kind == TNoticeKind::nkWatchGone;
  if (Ends && Notice.Watch == Taken.Watched) {
    Taken.WatchedEnded = true;
  }
  if (Ends && Held.Pins.count(Notice.Watch) != 0) {
    ++Held.Broken;
  }
  const auto It = Held.ByWatch.find(Notice.Watch);
  if (It == Held.ByWatch.end()) {
    return; // a watch whose listing is not kept
  }
  switch (Notice.Kind) {
  case TNoticeKind::nkAdded:
    It->second.Names.emplace(Notice.Name);
    break;
  case TNoticeKind::nkRemoved:
    if (const auto Name = It->second.Names.find(Notice.Name); Name != It->second.Names.end()) {
      It->second.Names.erase(Name);
    }
    break;
  case TNoticeKind::nkDropWatch:
    Held.ByWatch.erase(It);
    EndWatch(Held.Notifier.Get(), Notice.Watch);
    break;
  case TNoticeKind::nkWatchGone:
  case TNoticeKind::nkOverflow:
    Held.ByWatch.erase(It);
    break;
  }
}

// Applies every notice queued now. False when the listings can no longer be
// trusted (Overflowed: notices were lost); they are then all forgotten.
bool TakeAll(TIndexes& Held, TTaken& Taken) {
  const int Error = TakeNotices(Held.Notifier.Get(), [&Held, &Taken](const TNotice& Notice) {
    if (!Taken.Overflowed) {
      Apply(Held, Notice, Taken);
    }
  });
  if (Error != 0 || Taken.Overflowed) {
    Forget(Held);
    return false;
  }
  return true;
}

// Reads the directory open on DirFd into Names. Returns 0 or an errno value.
int ReadListing(int DirFd, std::set<std::string, TFoldedOrder>& Names) {
  const TFd Dir(openat(DirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Dir.IsOpen()) {
    return errno;
  }
  return ListNamesAt(Dir.Get(), [&Names](std::string_view Entry) {
    if (Entry != "." && Entry != "..") {
      Names.emplace(Entry);
    }
  });
}

// Ends the watch and forgets the listing of the directory used longest ago,
// while more than the limit are kept.
void KeepFew(TIndexes& Held) {
  while (Held.ByWatch.size() > IndexedDirectories) {
    auto Oldest = Held.ByWatch.begin();
    for (auto It = Held.ByWatch.begin(); It != Held.ByWatch.end(); ++It) {
      if (It->second.LastUse < Oldest->second.LastUse) {
        Oldest = It;
      }
    }
    if (Held.Pins.count(Oldest->first) == 0) {
      EndWatch(Held.Notifier.Get(), Oldest->first);
    }
    Held.ByWatch.erase(Oldest);
  }
}

// The current listing of the directory open on DirFd, or nullptr; one try.
// Known is the directory's watch when it is pinned, else -1. Overflowed is
// set when notices were lost meanwhile (and all forgotten).
TListing* TryListing(TIndexes& Held, int DirFd, int Known, bool& Overflowed) {
  // A directory of a file system known not to be heard in full is not
  // watched at all.
  if (!HaveNotifier(Held) || (Known < 0 && KnownNotHeard(DirFd))) {
    return nullptr;
  }
  // The watch first: every change after it is told.
  int Watch = Known;
  if (Watch < 0 && WatchDirectory(Held.Notifier.Get(), DirFd, Watch) != 0) {
    return nullptr;
  }
  TTaken Taken;
  Taken.Watched = Watch;
  const bool Current = TakeAll(Held, Taken);
  Overflowed = Taken.Overflowed;
  if (!Current) {
    return nullptr;
  }
  auto It = Held.ByWatch.find(Watch);
  if (It != Held.ByWatch.end()) {
    return &It->second;
  }
  // Not yet kept: read it now, and then apply what was changed meanwhile.
  // Watched once more before that when a notice just taken may have ended
  // the watch (the directory was moved): the listing is kept under a watch
  // that is in force, not under one that no later lookup is given.
  if (Taken.WatchedEnded &&
      (Known >= 0 || WatchDirectory(Held.Notifier.Get(), DirFd, Watch) != 0)) {
    return nullptr;
  }
  TListing Listing;
  if (!HearsEveryChange(DirFd) || ReadListing(DirFd, Listing.Names) != 0) {
    EndWatch(Held.Notifier.Get(), Watch);
    return nullptr;
  }
  Held.ByWatch.emplace(Watch, std::move(Listing));
  TTaken Later;
  const bool StillCurrent = TakeAll(Held, Later);
  Overflowed = Later.Overflowed;
  if (!StillCurrent) {
    return nullptr;
  }
  It = Held.ByWatch.find(Watch);
  return It != Held.ByWatch.end() ? &It->second : nullptr;
}

// The current listing of the directory open on DirFd, or nullptr. After an
// overflow, once more with a new notifier, whose queue starts empty.
// A pinned watch goes with the notifier (the retry then watches anew).
TListing* CurrentListing(TIndexes& Held, int DirFd, int Known) {
  bool Overflowed = false;
  TListing* Listing = TryListing(Held, DirFd, Known, Overflowed);
  if (Listing == nullptr && Overflowed) {
    Overflowed = false;
    Listing = TryListing(Held, DirFd, -1, Overflowed);
  }
  return Listing;
}

// The answer from a current listing.
bool Answer(TIndexes& Held, TListing* Listing, std::string_view Name, std::string& Actual,
            bool& Found) {
  if (Listing == nullptr) {
    return false;
  }
  Listing->LastUse = ++Held.Uses;
  const auto First = Listing->Names.lower_bound(TFoldedKey{Name});
  Found = First != Listing->Names.end() && rtl::SameTextAscii(*First, Name);
  if (Found) {
    Actual = *First;
  }
  KeepFew(Held);
  return true;
}

} // namespace

bool FindInIndex(int DirFd, std::string_view Name, std::string& Actual, bool& Found) {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  return Answer(Held, CurrentListing(Held, DirFd, -1), Name, Actual, Found);
}

bool FindInPinnedIndex(int DirFd, int Watch, std::string_view Name, std::string& Actual,
                       bool& Found) {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  return Answer(Held, CurrentListing(Held, DirFd, Held.Pins.count(Watch) != 0 ? Watch : -1), Name,
                Actual, Found);
}

bool FindInKeptListing(int Watch, std::string_view Name, std::string& Actual, bool& Found) {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  const auto It = Held.ByWatch.find(Watch);
  if (Held.Pins.count(Watch) == 0 || It == Held.ByWatch.end()) {
    return false;
  }
  TListing& Listing = It->second;
  Listing.LastUse = ++Held.Uses;
  if (const auto Exact = Listing.Names.find(Name); Exact != Listing.Names.end()) {
    Actual = *Exact;
    Found = true;
    return true;
  }
  return Answer(Held, &Listing, Name, Actual, Found);
}

TPin PinDirectory(int DirFd) {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  TPin Pin;
  if (!HaveNotifier(Held) || !HearsEveryChange(DirFd) ||
      WatchDirectory(Held.Notifier.Get(), DirFd, Pin.Watch) != 0) {
    return TPin{};
  }
  ++Held.Pins[Pin.Watch];
  Pin.Notifier = Held.NotifierMade;
  return Pin;
}

void Unpin(const TPin& Pin) {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  if (Pin.Watch < 0 || Pin.Notifier != Held.NotifierMade || !Held.Notifier.IsOpen()) {
    return; // its watch went with an earlier notifier
  }
  const auto It = Held.Pins.find(Pin.Watch);
  if (It == Held.Pins.end() || --It->second > 0) {
    return;
  }
  Held.Pins.erase(It);
  if (Held.ByWatch.count(Pin.Watch) == 0) {
    EndWatch(Held.Notifier.Get(), Pin.Watch);
  }
}

std::uint64_t PinsBroken() {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  if (Held.Notifier.IsOpen() && !Held.Pins.empty()) {
    TTaken Taken;
    TakeAll(Held, Taken);
  }
  return Held.Broken;
}

std::size_t IndexedCount() {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  return Held.ByWatch.size();
}

void ForgetIndexes() noexcept {
  auto& Held = Indexes();
  const std::lock_guard<std::mutex> Guard(Held.Lock);
  Forget(Held);
  Held.NoNotifier = false;
}

namespace {

const TRemembered IndexesRemembered("remembered listings and their notifier", ForgetIndexes,
                                    []() noexcept {
                                      auto& Held = Indexes();
                                      const std::lock_guard<std::mutex> Guard(Held.Lock);
                                      return !Held.ByWatch.empty() || Held.Notifier.IsOpen() ||
                                             Held.NoNotifier;
                                    });

} // namespace

} // namespace plat::posix
