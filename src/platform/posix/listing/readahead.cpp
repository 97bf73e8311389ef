// Listings read ahead on the helpers: the listings due, ordered as the
// program's walks will open them, and jobs on the helper pool that read
// them, the first due first, as long as there are some.

#include "platform/posix/listing/readahead.h"

#include "platform/platform.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/base/fdbudget.h"
#include "platform/posix/base/helpers.h"
#include "platform/posix/change/mounts.h"
#include "platform/remembered.h"
#include "platform/rtl.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat::posix {

namespace {

// The share of the helpers, in fourths, that reading ahead may keep busy.
constexpr unsigned HelperFourths = 3;
// Entries read and not yet taken, per walk: the listings held ahead of the
// program stay a small part of what the entry lists hold.
constexpr std::size_t HeldLimit = std::size_t{1} << 15;

// A listing of at least this many entries has them read by every thread
// that is free, not by its reader alone; where every call waits on an
// answer (a network share, a file system in user space), from fewer on.
constexpr std::size_t SharedFrom = 1024;
constexpr std::size_t SharedFromWhereCallsWait = 8;

// A listing's place in the program's walks: the walk's ticket, then the
// position of each directory on the way among its parent's subdirectories.
// In this order the listings come in the order the program opens them.
using TOrder = std::vector<std::uint32_t>;

struct TWalk {
  std::uint32_t Mask = 0;
  std::string Pattern;
  std::string Skipped;
  std::size_t Held = 0;    // entries read and not yet taken
  std::size_t Reading = 0; // listings being read now
  std::size_t Open = 0;    // listings read and not yet taken
  // How many may be read or being read and not yet taken: each holds its
  // directory open, and a process may hold only so many descriptors,
  // however deep the tree (fdbudget.h).
  std::size_t OpenLimit = 0;
};

enum class TStage : std::uint8_t { Due, Reading, Read };

struct TJob {
  TWalk* Walk = nullptr;
  std::string Path;
  TOrder Order;
  TStage Stage = TStage::Due;
  int Error = 0;
  std::size_t Held = 0;
  TSearchStatePtr State;
  std::exception_ptr Thrown; // met while reading it, thrown again when it is taken
};

// The entries of one large listing, read side by side: each thread takes
// the next index until none is left.
struct TShared {
  TSearchState* State = nullptr;
  std::size_t Count = 0;
  std::atomic<std::size_t> Next{0};
  unsigned Active = 0;       // threads that joined its reader, under the lock
  std::exception_ptr Thrown; // the first exception a helper met, under the lock
};

void Drain(TShared& Shared) {
  for (std::size_t I = Shared.Next.fetch_add(1); I < Shared.Count; I = Shared.Next.fetch_add(1)) {
    ReadEntryAt(*Shared.State, I);
  }
}

// Everything below is touched under Lock only, by the program's thread and
// the helpers alike.
struct TAhead {
  std::mutex Lock;
  std::vector<TShared*> Shared;     // large listings being read, open to help
  std::condition_variable ReadDone; // for the program's thread
  std::map<TOrder, TJob*> Due;
  std::unordered_map<std::string, std::unique_ptr<TJob>> Jobs; // by KeyOf
  std::map<std::uint32_t, std::unique_ptr<TWalk>> Walks;       // by ticket
  std::uint32_t NextTicket = 0;
  THelperPool* Pool = nullptr; // taken at the first walk
  unsigned Cap = 0;            // the jobs this may have on the pool
  unsigned Helping = 0;        // its jobs queued or running
  bool Stopping = false;       // the helpers stop: no more jobs
};

// Never destroyed: it must outlast every helper, whenever the process ends.
TAhead& Ahead() {
  static auto* Held = new TAhead;
  return *Held;
}

// Jobs to put on the pool, counted as helping already.
struct TCall {
  THelperPool* Pool = nullptr;
  std::size_t Count = 0;
};
TCall ReserveHelpers(TAhead& A, std::size_t Wanted);
void CallReserved(TAhead& A, TCall Call) noexcept;

std::string KeyOf(std::uint32_t Mask, std::string_view Path) {
  std::string Key = rtl::IntToStr(static_cast<int>(Mask));
  Key += '|';
  Key += Path;
  return Key;
}

// How many more listings of Walk may be begun now.
std::size_t RoomIn(const TWalk& Walk) {
  if (Walk.Held >= HeldLimit || Walk.Open + Walk.Reading >= Walk.OpenLimit) {
    return 0;
  }
  return Walk.OpenLimit - Walk.Open - Walk.Reading;
}

// Whether DirPart followed by Name is the path Skipped.
bool IsSkipped(std::string_view DirPart, std::string_view Name, std::string_view Skipped) {
  return !Skipped.empty() && DirPart.size() + Name.size() == Skipped.size() &&
         rtl::SameTextAscii(DirPart, Skipped.substr(0, DirPart.size())) &&
         rtl::SameTextAscii(Name, Skipped.substr(DirPart.size()));
}

// Queues the listings of the subdirectories that Job's listing delivers;
// how many.
std::size_t QueueSubdirectories(TAhead& A, const TJob& Job) {
  const TWalk& Walk = *Job.Walk;
  const TSearchState& State = *Job.State;
  const std::string DirPart = Job.Path.substr(0, Job.Path.rfind('\\') + 1);
  std::uint32_t Position = 0;
  for (std::size_t I = 0; I < State.Names.size(); ++I) {
    bool Stop = false;
    const bool Descends = DeliversDirectoryAt(State, I, Stop);
    if (Stop) {
      break;
    }
    const std::string& Name = State.Names[I];
    if (!Descends || IsSkipped(DirPart, Name, Walk.Skipped)) {
      continue;
    }
    auto Sub = std::make_unique<TJob>();
    Sub->Walk = Job.Walk;
    Sub->Path = DirPart + Name + '\\' + Walk.Pattern;
    Sub->Order = Job.Order;
    Sub->Order.push_back(Position++);
    const auto [It, Added] = A.Jobs.try_emplace(KeyOf(Walk.Mask, Sub->Path), std::move(Sub));
    if (Added) {
      A.Due.emplace(It->second->Order, It->second.get());
    }
  }
  return Position;
}

// Drain, with what it throws (no memory left) caught and returned; the
// entries left unread are then given up, so no other thread takes them.
std::exception_ptr DrainCaught(TShared& Shared) {
  try {
    Drain(Shared);
  } catch (...) {
    Shared.Next.store(Shared.Count);
    return std::current_exception();
  }
  return nullptr;
}

// Whether the listed directory lies where every call waits on an answer.
// Its device comes with its mount, when the listing's own status read told
// that; it is asked of the kernel only otherwise.
bool CallsWait(const TSearchState& State) {
  dev_t Device = State.Mount.Device;
  ino_t Inode = 0;
  if (!State.MountKnown && IdentityOf(State.DirFd.Get(), Device, Inode) != 0) {
    return false;
  }
  const TFileSystem System = FileSystemOf(Device, State.DirFd.Get());
  return !System.Local || System.InUserSpace;
}

// Reads every entry of the prepared listing State, with the lock released;
// a large one with the help of the threads that are free. Where calls wait,
// helpers mostly wait: every one of the pool, grown for it, may read from
// then on.
void ReadEntries(TAhead& A, std::unique_lock<std::mutex>& Held, TSearchState& State) {
  const std::size_t Count = BeginReadingEntries(State);
  const bool Waiting = Count > 0 && CallsWait(State);
  if (Waiting) {
    Held.lock();
    if (A.Pool != nullptr) {
      A.Pool->Grow();
      A.Cap = std::max(A.Cap, A.Pool->Size());
    }
    Held.unlock();
  }
  if (Count < (Waiting ? SharedFromWhereCallsWait : SharedFrom)) {
    for (std::size_t I = 0; I < Count; ++I) {
      ReadEntryAt(State, I);
    }
    return;
  }
  TShared Shared;
  Shared.State = &State;
  Shared.Count = Count;
  Held.lock();
  A.Shared.push_back(&Shared);
  const TCall Call = ReserveHelpers(A, A.Cap);
  Held.unlock();
  CallReserved(A, Call);
  std::exception_ptr Thrown = DrainCaught(Shared);
  Held.lock();
  A.Shared.erase(std::find(A.Shared.begin(), A.Shared.end(), &Shared));
  A.ReadDone.wait(Held, [&Shared] { return Shared.Active == 0; });
  if (!Thrown) {
    Thrown = Shared.Thrown;
  }
  Held.unlock();
  if (Thrown) {
    std::rethrow_exception(Thrown);
  }
}

// The first large listing being read that still has entries to read.
TShared* OpenShared(const TAhead& A) {
  for (TShared* Shared : A.Shared) {
    if (Shared->Next.load() < Shared->Count) {
      return Shared;
    }
  }
  return nullptr;
}

// Helps read the entries of Shared.
void Assist(TAhead& A, std::unique_lock<std::mutex>& Held, TShared& Shared) {
  ++Shared.Active;
  Held.unlock();
  const std::exception_ptr Thrown = DrainCaught(Shared);
  Held.lock();
  if (Thrown && !Shared.Thrown) {
    Shared.Thrown = Thrown;
  }
  --Shared.Active;
  A.ReadDone.notify_all();
}

// Reads the listing of Job, which the caller has marked as being read, with
// the lock released, and files the result; an exception (no memory left) is
// filed with it, to be thrown when the listing is taken.
void Read(TAhead& A, std::unique_lock<std::mutex>& Held, TJob& Job) {
  Held.unlock();
  TSearchStatePtr State;
  int Error = 0;
  try {
    State.reset(new TSearchState);
    Error = PrepareSearch(Job.Path, Job.Walk->Mask, *State);
    if (Error == 0) {
      ReadEntries(A, Held, *State);
    }
  } catch (...) {
    Job.Thrown = std::current_exception();
  }
  if (!Held.owns_lock()) {
    Held.lock();
  }
  Job.Error = Error;
  Job.State = std::move(State);
  Job.Stage = TStage::Read;
  --Job.Walk->Reading;
  ++Job.Walk->Open;
  TCall Call;
  if (Error == 0 && !Job.Thrown) {
    Job.Held = Job.State->Names.size();
    Job.Walk->Held += Job.Held;
    // A helper called for each listing queued, as far as the walk has
    // room to begin them: one called for a listing that may not be begun
    // yet finds nothing to do, and its call costs the caller a wake-up.
    std::size_t Queued = 0;
    try {
      Queued = QueueSubdirectories(A, Job);
    } catch (...) {
      Job.Thrown = std::current_exception();
    }
    Call = ReserveHelpers(A, std::min(Queued, RoomIn(*Job.Walk)));
  }
  A.ReadDone.notify_all();
  if (Call.Count > 0) {
    Held.unlock();
    CallReserved(A, Call);
    Held.lock();
  }
}

void Begin(TAhead& A, TJob& Job) {
  A.Due.erase(Job.Order);
  Job.Stage = TStage::Reading;
  ++Job.Walk->Reading;
}

// The listing to read next: the first due of a walk that holds room.
TJob* NextDue(TAhead& A) {
  for (const auto& [Ticket, Walk] : A.Walks) {
    if (RoomIn(*Walk) == 0) {
      continue;
    }
    const auto It = A.Due.lower_bound(TOrder{Ticket});
    if (It != A.Due.end() && It->first.front() == Ticket) {
      return It->second;
    }
  }
  return nullptr;
}

// A job of the pool: reads the listings due, and helps with the large
// ones, until there are none or the helpers stop.
void Help(TAhead& A) {
  std::unique_lock<std::mutex> Held(A.Lock);
  struct TDone {
    TAhead& A;
    explicit TDone(TAhead& Of) : A(Of) {}
    TDone(const TDone&) = delete;
    TDone& operator=(const TDone&) = delete;
    ~TDone() { --A.Helping; }
  } Done(A);
  while (!A.Stopping) {
    if (TShared* Shared = OpenShared(A)) {
      Assist(A, Held, *Shared);
    } else if (TJob* Job = NextDue(A)) {
      Begin(A, *Job);
      Read(A, Held, *Job);
    } else {
      return;
    }
  }
}

// With the lock held: how many of Wanted more jobs the cap allows, counted
// as helping from now on. They are put on the pool by CallReserved once the
// lock is let go: a helper woken while the lock is held would only wait for
// it.
TCall ReserveHelpers(TAhead& A, std::size_t Wanted) {
  if (A.Pool == nullptr || A.Stopping || A.Helping >= A.Cap) {
    return {};
  }
  const std::size_t Count = std::min<std::size_t>(Wanted, A.Cap - A.Helping);
  A.Helping += static_cast<unsigned>(Count);
  return {A.Pool, Count};
}

// Without the lock: puts the reserved jobs on the pool; those it refuses are
// given back.
void CallReserved(TAhead& A, TCall Call) noexcept {
  std::size_t Called = 0;
  while (Called < Call.Count && Call.Pool->TryEnqueue([&A] { Help(A); })) {
    ++Called;
  }
  if (Called < Call.Count) {
    const std::lock_guard<std::mutex> Held(A.Lock);
    A.Helping -= static_cast<unsigned>(Call.Count - Called);
  }
}

void DropWalk(TAhead& A, std::uint32_t Ticket) {
  for (auto It = A.Jobs.begin(); It != A.Jobs.end();) {
    if (It->second->Order.front() == Ticket) {
      if (It->second->Stage == TStage::Due) {
        A.Due.erase(It->second->Order);
      }
      It = A.Jobs.erase(It);
    } else {
      ++It;
    }
  }
  A.Walks.erase(Ticket);
}

} // namespace

int StartWalk(const std::string& SearchPath, std::uint32_t AttrMask, std::string_view Skipped) {
  TAhead& A = Ahead();
  std::unique_lock<std::mutex> Held(A.Lock);
  if (A.Pool == nullptr) {
    A.Pool = Helpers();
    A.Cap = A.Pool != nullptr ? BusyHelperShare(*A.Pool, HelperFourths) : 0;
  }
  const std::size_t OpenLimit = FdBudget().PerWalk;
  if (A.Pool == nullptr || OpenLimit == 0) {
    return -1;
  }
  std::string Key = KeyOf(AttrMask, SearchPath);
  if (A.Jobs.count(Key) != 0) {
    return -1;
  }
  const std::uint32_t Ticket = A.NextTicket++;
  auto Walk = std::make_unique<TWalk>();
  Walk->Mask = AttrMask;
  Walk->Pattern = SearchPath.substr(SearchPath.rfind('\\') + 1);
  Walk->Skipped = std::string(Skipped);
  Walk->OpenLimit = OpenLimit;
  auto Job = std::make_unique<TJob>();
  Job->Walk = Walk.get();
  Job->Path = SearchPath;
  Job->Order = TOrder{Ticket};
  A.Due.emplace(Job->Order, Job.get());
  A.Jobs.emplace(std::move(Key), std::move(Job));
  A.Walks.emplace(Ticket, std::move(Walk));
  const TCall Call = ReserveHelpers(A, 1);
  Held.unlock();
  CallReserved(A, Call);
  return static_cast<int>(Ticket);
}

void EndWalk(int Ticket) {
  if (Ticket < 0) {
    return;
  }
  TAhead& A = Ahead();
  std::unique_lock<std::mutex> Held(A.Lock);
  const auto It = A.Walks.find(static_cast<std::uint32_t>(Ticket));
  if (It == A.Walks.end()) {
    return;
  }
  TWalk& Walk = *It->second;
  A.ReadDone.wait(Held, [&Walk] { return Walk.Reading == 0; });
  DropWalk(A, static_cast<std::uint32_t>(Ticket));
}

bool TakeReadAhead(const std::string& Path, std::uint32_t AttrMask, TSearchStatePtr& State,
                   int& Error) {
  TAhead& A = Ahead();
  std::unique_lock<std::mutex> Held(A.Lock);
  if (A.Jobs.empty()) {
    return false;
  }
  if (A.Pool != nullptr) {
    A.Pool->RethrowFailure();
  }
  const std::string Key = KeyOf(AttrMask, Path);
  auto It = A.Jobs.find(Key);
  if (It == A.Jobs.end()) {
    return false;
  }
  TJob& Job = *It->second;
  if (Job.Stage == TStage::Due) {
    // Nobody has begun it: reading it here is sooner than waiting.
    Begin(A, Job);
    Read(A, Held, Job);
  }
  // While a helper reads it, the listings due next are read here: work
  // that is needed soon, instead of a wait.
  while (Job.Stage != TStage::Read) {
    if (TShared* Shared = OpenShared(A)) {
      Assist(A, Held, *Shared);
    } else if (TJob* Next = NextDue(A)) {
      Begin(A, *Next);
      Read(A, Held, *Next);
    } else {
      A.ReadDone.wait(Held);
    }
  }
  --Job.Walk->Open;
  if (Job.Thrown) {
    const std::exception_ptr Thrown = Job.Thrown;
    A.Jobs.erase(Key);
    std::rethrow_exception(Thrown);
  }
  State = std::move(Job.State);
  Error = Job.Error;
  TWalk& Walk = *Job.Walk;
  const bool WasFull = Walk.Held >= HeldLimit || Walk.Open + 1 + Walk.Reading >= Walk.OpenLimit;
  Walk.Held -= Job.Held;
  A.Jobs.erase(Key);
  if (WasFull) {
    // The helpers stopped at the walk's limits; as many are called back as
    // there is room now, which is one listing as a rule: each call wakes
    // a thread, on this one, for each listing taken.
    const TCall Call = ReserveHelpers(A, RoomIn(Walk));
    Held.unlock();
    CallReserved(A, Call);
  }
  return true;
}

namespace {

// The helpers stop: the jobs running end after the listing each reads,
// and once they have all ended every walk goes; the next walk takes the
// pool anew.
void StopReadingAhead() noexcept {
  TAhead& A = Ahead();
  const std::lock_guard<std::mutex> Held(A.Lock);
  A.Stopping = true;
}

void ForgetReadingAhead() noexcept {
  TAhead& A = Ahead();
  const std::lock_guard<std::mutex> Held(A.Lock);
  A.Due.clear();
  A.Jobs.clear();
  A.Walks.clear();
  A.Pool = nullptr;
  A.Cap = 0;
  A.Helping = 0;
  A.Stopping = false;
}

const THelperUser ReadAhead(StopReadingAhead, ForgetReadingAhead);

const TRemembered WalksRemembered("the walks read ahead", ForgetReadingAhead, []() noexcept {
  TAhead& A = Ahead();
  const std::lock_guard<std::mutex> Held(A.Lock);
  return !A.Walks.empty() || A.Pool != nullptr;
});

} // namespace

} // namespace plat::posix
