#include "platform/posix/copy/prepared.h"

#include "platform/platform.h"
#include "platform/posix/attributes/filesystems.h"
#include "platform/posix/base/fdbudget.h"
#include "platform/posix/base/helpers.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/change/mounts.h"
#include "platform/posix/change/trees.h"
#include "platform/posix/copy/fill.h"
#include "platform/posix/copy/placedahead.h"
#include "platform/posix/copy/writeout.h"
#include "platform/posix/lookup/names.h"
#include "platform/remembered.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <new>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

// Fewer copies than this are made one after the other: the hand-over would
// cost more than it saves.
constexpr std::size_t MinPlanned = 16;
// The share of the helpers, in fourths, that preparing copies may keep busy.
constexpr unsigned HelperFourths = 3;
// How many copies may be prepared ahead of the one in turn, for each
// helper; each holds two descriptors (and one of its directory) until its
// turn, so no more are prepared than the descriptor budget gives
// (fdbudget.h).
constexpr std::size_t AheadPerHelper = 8;
constexpr std::size_t MaxAhead = 64;
// A larger file is copied in its turn: what lies ready ahead holds room on
// the target's disk that the copies in turn may need.
constexpr off_t MaxAheadSize = off_t{16} << 20;

enum class TJobState {
  jsPending, // not begun
  jsRunning, // begun by a helper
  jsNoDir,   // its directory was not there yet
  jsReady,   // prepared
  jsFailed,  // cannot be prepared: its turn makes it the usual way
  jsTaken,   // its turn has come (or gone)
};

// What became of an attempt to open a slot's directory.
enum class TSlotState {
  ssUntried,
  ssOpen,
  ssMissing, // not there (yet): tried again once a directory is made
  ssFailed,
};

// The target directory of planned copies that follow each other: opened by
// the first helper that needs it, and let go of with the last of them.
struct TDirSlot {
  std::string Host;
  // The way to it from its tree's root, and its path below the root; null
  // for a directory in no tree, which is opened by its path.
  std::shared_ptr<const TTreeWay> Way;
  std::string Below;
  std::mutex Mutex;
  TSlotState State = TSlotState::ssUntried; // under Mutex
  std::shared_ptr<const TTargetDir> Dir;    // under Mutex
};

struct TJob {
  std::string Source; // program paths
  std::string Target;
  bool Replaces = false;          // the copy is to take the place of a file
  std::shared_ptr<TDirSlot> Slot; // null: never prepared
  TJobState State = TJobState::jsPending;
  bool Busy = false; // a helper is making it
  std::unique_ptr<TPrepared> Result;
  std::exception_ptr Thrown; // met while making it; thrown again in its turn
};

// The next planned copy as a job, or null when there is none; copies into
// the directory of the one before share its slot (Last).
std::shared_ptr<TJob> MakeJob(const TNextCopy& Next, std::shared_ptr<TDirSlot>& Last) {
  TCopyHint Hint;
  if (!Next(Hint)) {
    return nullptr;
  }
  auto Job = std::make_shared<TJob>();
  Job->Source = std::move(Hint.Source);
  Job->Target = std::move(Hint.Target);
  Job->Replaces = Hint.Replaces;
  std::string TargetHost;
  int Error = 0;
  if (!ToHost(Job->Target, TargetHost, Error)) {
    Job->State = TJobState::jsFailed;
    return Job;
  }
  std::string DirHost = HostParent(TargetHost);
  if (Last == nullptr || Last->Host != DirHost) {
    Last = std::make_shared<TDirSlot>();
    Last->Way = WayTo(DirHost, Last->Below);
    Last->Host = std::move(DirHost);
  }
  Job->Slot = Last;
  return Job;
}

// The directory of the slot, opened when it has not been yet.
TSlotState OpenSlot(TDirSlot& Slot, std::shared_ptr<const TTargetDir>& Dir) {
  const std::lock_guard<std::mutex> Lock(Slot.Mutex);
  if (Slot.State == TSlotState::ssUntried) {
    auto Opened = std::make_shared<TTargetDir>();
    // Where the directory lies in a tree, the copies' temporary files may
    // only be made where a change would make them: never through a link
    // or a mount put on the way since the scan, out of the trees.
    int Error = 0;
    if (Slot.Way != nullptr) {
      Error = OpenAlong(*Slot.Way, Slot.Below, Opened->Fd);
    } else {
      Opened->Fd.Reset(open(Slot.Host.c_str(), OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
      Error = Opened->Fd.IsOpen() ? 0 : errno;
    }
    if (Error == 0 && fstat(Opened->Fd.Get(), &Opened->Stat) != 0) {
      Error = errno;
    }
    if (Error == 0) {
      Slot.State = TSlotState::ssOpen;
      Slot.Dir = std::move(Opened);
    } else {
      Slot.State = Error == ENOENT ? TSlotState::ssMissing : TSlotState::ssFailed;
    }
  }
  Dir = Slot.Dir;
  return Slot.State;
}

// What became of a preparation.
enum class TReadiness {
  rdReady,    // the copy is filled, out of sight, in the target's directory
  rdNoDirYet, // the target's directory is not there (yet)
  rdNotAhead, // not to be made ahead: its turn makes it the usual way
};

// Opens the source and the target's directory and fills the copy there:
// unnamed where the system offers it, else under a temporary name, and
// always under one, written out to the disk, for a copy that is to take
// another file's place.
TReadiness Prepare(const TJob& Job, TPrepared& Out) {
  if (Job.Slot == nullptr) {
    return TReadiness::rdNotAhead;
  }
  const TSlotState Slot = OpenSlot(*Job.Slot, Out.Dir);
  if (Slot != TSlotState::ssOpen) {
    return Slot == TSlotState::ssMissing ? TReadiness::rdNoDirYet : TReadiness::rdNotAhead;
  }
  int Error = 0;
  std::string TargetHost;
  if (!ToHost(Job.Source, Out.SourceHost, Error) || !ToHost(Job.Target, TargetHost, Error)) {
    return TReadiness::rdNotAhead;
  }
  Out.TargetName = HostName(TargetHost);
  // A pipe put in the file's place since the scan is never waited on here;
  // a link, or a source not there as written, its turn finds as usual.
  Out.Source.Reset(open(Out.SourceHost.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!Out.Source.IsOpen() || fstat(Out.Source.Get(), &Out.Before) != 0 ||
      !S_ISREG(Out.Before.st_mode) || Out.Before.st_size > MaxAheadSize) {
    return TReadiness::rdNotAhead;
  }
  // Whether the source held still is seen in its turn, which compares its
  // state then with Before.
  const TNewFileDir Dir{Out.Dir->Fd.Get(), Out.Dir->Stat.st_dev};
  const TNewFileKind Kind = Job.Replaces ? TNewFileKind::nkNamed : TNewFileKind::nkAny;
  if (FillOnce(Out.Source, Dir, Out.Before, Kind, Out.Filled) != 0) {
    return TReadiness::rdNotAhead;
  }
  if (Job.Replaces) {
    // Written out together with the others, one writing out of the whole
    // file system after another on the helpers, where that writes them out
    // as safely (writeout.h); else here, each on its own.
    if (FileSystemOf(Dir.Device, Dir.Fd).WritesOutWhole) {
      Out.Filled.Copy->MarkFilled();
      WriteOutAhead(Out.Filled.Copy->Descriptor(), Dir.Device);
    } else if (Out.Filled.Copy->Sync() != 0) {
      return TReadiness::rdNotAhead;
    }
  }
  return TReadiness::rdReady;
}

// Puts a prepared new file in place ahead of its turn, where every call
// waits on an answer: on a network share or a file system in user space.
// The same looks are made right before as in its turn: its directory is
// still the one its path reaches from its tree's root, without a link or a
// mount put on the way, and nothing of its name is there in any letter
// case. A file that cannot go ahead waits for its turn.
void PlaceAhead(const TJob& Job, TPrepared& Ready) {
  const int Dir = Ready.Dir->Fd.Get();
  const std::string& Name = Ready.TargetName;
  if (Job.Replaces || Job.Slot->Way == nullptr || Name.empty() || Name.size() > NAME_MAX) {
    return;
  }
  const TFileSystem System = FileSystemOf(Ready.Dir->Stat.st_dev, Dir);
  if (System.Local && !System.InUserSpace) {
    return;
  }
  TFd Along;
  dev_t Device = 0;
  ino_t Inode = 0;
  if (OpenAlong(*Job.Slot->Way, Job.Slot->Below, Along) != 0 ||
      IdentityOf(Along.Get(), Device, Inode) != 0 || Device != Ready.Dir->Stat.st_dev ||
      Inode != Ready.Dir->Stat.st_ino) {
    return;
  }
  // The reading finds the name as written too.
  std::string Actual;
  int Error = 0;
  if (FindFoldedAfresh(Dir, Name, Actual, Error) != TLookup::lkAbsent) {
    return;
  }
  const int Slot = BeginPlacing();
  if (Slot < 0) {
    return;
  }
  TNewFile& Copy = *Ready.Filled.Copy;
  const bool Named = Copy.Named();
  const bool Placed = Copy.PlaceNew(Name) == 0;
  // The file as its name shows it: a file system in user space may number
  // a file anew under its new name (a second link, the temporary removed).
  Ready.Placed = Ready.Filled.Made;
  if (Placed) {
    fstatat(Dir, Name.c_str(), &Ready.Placed, AT_SYMLINK_NOFOLLOW);
  }
  EndPlacing(Slot, Placed, Dir, Name, Ready.Placed.st_dev, Ready.Placed.st_ino);
  if (Placed) {
    Ready.AheadSlot = Slot;
    Ready.Renamed = Named;
  }
}

// A prepared copy let go of before its turn: one put in place ahead goes.
void Withdraw(std::unique_ptr<TPrepared>& Ready) noexcept {
  if (Ready != nullptr && Ready->AheadSlot >= 0) {
    WithdrawPlaced(Ready->AheadSlot);
    Ready->AheadSlot = -1;
  }
}

using TJobs = std::deque<std::shared_ptr<TJob>>;

// What the program's thread and the helpers share of a plan, under Mutex.
// The plan's jobs on the pool hold it too, so that it outlives them.
struct TPlanCore {
  std::mutex Mutex;
  std::condition_variable Finished; // for the program's thread
  TJobs Jobs;                       // the window: the copies next in turn
  THelperPool* Pool = nullptr;
  unsigned Cap = 0;     // the jobs the plan may have on the pool
  unsigned Helping = 0; // its jobs queued or running
  unsigned Active = 0;  // its jobs running
  bool Stopping = false;
  bool Waiting = false;  // the program's thread waits for a copy under way
  std::size_t Ahead = 0; // how many at the front of Jobs may be prepared
  std::vector<std::unique_ptr<TPrepared>> Retired;
  std::vector<std::shared_ptr<TFd>> RetiredFds;
  std::size_t RetiredLimit = 0; // how many may wait to be closed on a helper
};

void Help(const std::shared_ptr<TPlanCore>& Core);

// With the lock held: how many of Wanted more jobs the cap allows, counted
// as helping from now on. They are put on the pool by CallReserved once the
// lock is let go: a helper woken while the lock is held would only wait for
// it, and the program's thread with it.
unsigned ReserveHelpers(TPlanCore& C, unsigned Wanted) {
  const unsigned Room = C.Stopping || C.Helping >= C.Cap ? 0 : C.Cap - C.Helping;
  const unsigned Count = std::min(Wanted, Room);
  C.Helping += Count;
  return Count;
}

// Without the lock: puts Count reserved jobs on the pool; those it refuses
// (or that cannot be made, no memory being left) are given back.
void CallReserved(const std::shared_ptr<TPlanCore>& Core, unsigned Count) noexcept {
  unsigned Called = 0;
  try {
    while (Called < Count && Core->Pool->TryEnqueue([Core] { Help(Core); })) {
      ++Called;
    }
  } catch (const std::bad_alloc&) {
  }
  if (Called < Count) {
    const std::lock_guard<std::mutex> Lock(Core->Mutex);
    Core->Helping -= Count - Called;
    Core->Finished.notify_all();
  }
}

// With the lock held: the first job of the window not begun, or null. Only
// the first Ahead are prepared: the jobs move to the front and leave it in
// their turn, so no more than those hold what was prepared.
std::shared_ptr<TJob> NextPending(const TPlanCore& C) {
  const std::size_t End = std::min(C.Ahead, C.Jobs.size());
  for (std::size_t I = 0; I < End; ++I) {
    if (C.Jobs[I]->State == TJobState::jsPending) {
      return C.Jobs[I];
    }
  }
  return nullptr;
}

// A job of the pool: closes what was retired and prepares the copies
// pending, until there are none or the plan ends.
void Help(const std::shared_ptr<TPlanCore>& Core) {
  TPlanCore& C = *Core;
  std::unique_lock<std::mutex> Lock(C.Mutex);
  ++C.Active;
  struct TDone {
    TPlanCore& C;
    explicit TDone(TPlanCore& Of) : C(Of) {}
    TDone(const TDone&) = delete;
    TDone& operator=(const TDone&) = delete;
    ~TDone() {
      --C.Active;
      --C.Helping;
      C.Finished.notify_all();
    }
  } Done(C);
  while (!C.Stopping) {
    if (!C.Retired.empty() || !C.RetiredFds.empty()) {
      std::vector<std::unique_ptr<TPrepared>> Closing;
      std::vector<std::shared_ptr<TFd>> ClosingFds;
      Closing.swap(C.Retired);
      ClosingFds.swap(C.RetiredFds);
      Lock.unlock();
      Closing.clear();
      ClosingFds.clear();
      Lock.lock();
      continue;
    }
    const std::shared_ptr<TJob> Job = NextPending(C);
    if (Job == nullptr) {
      return;
    }
    Job->State = TJobState::jsRunning;
    Job->Busy = true;
    // The next helper is called while there is more for it.
    const unsigned More = NextPending(C) != nullptr ? ReserveHelpers(C, 1) : 0;
    Lock.unlock();
    CallReserved(Core, More);
    std::unique_ptr<TPrepared> Result;
    TReadiness Readiness = TReadiness::rdNotAhead;
    std::exception_ptr Thrown;
    try {
      Result = std::make_unique<TPrepared>();
      Readiness = Prepare(*Job, *Result);
      if (Readiness == TReadiness::rdReady) {
        PlaceAhead(*Job, *Result);
      }
    } catch (...) {
      Thrown = std::current_exception();
    }
    if (Readiness != TReadiness::rdReady || Thrown) {
      // What it left goes before the lock is taken: a temporary file of a
      // share takes a while to remove.
      Withdraw(Result);
      Result.reset();
    }
    Lock.lock();
    Job->Busy = false;
    if (Job->State == TJobState::jsTaken) {
      // Dropped while it was made; Result goes, and its file with it.
      Lock.unlock();
      Withdraw(Result);
      Result.reset();
      Lock.lock();
    } else if (Thrown) {
      Job->State = TJobState::jsFailed;
      Job->Thrown = Thrown;
    } else if (Readiness == TReadiness::rdReady) {
      Job->State = TJobState::jsReady;
      Job->Result = std::move(Result);
    } else {
      Job->State = Readiness == TReadiness::rdNoDirYet ? TJobState::jsNoDir : TJobState::jsFailed;
    }
    if (C.Waiting) {
      C.Finished.notify_all();
    }
  }
}

// Whether the copies of a plan go where every call waits on an answer (a
// network share, a file system in user space), as the root of the first
// target's tree shows: there a helper mostly waits, and every thread of the
// pool, grown for it, may have a copy under way. Elsewhere the share of
// those that work on cores keep busy.
unsigned HelpersFor(const TJobs& First, THelperPool& Pool) {
  for (const auto& Job : First) {
    if (Job->Slot == nullptr || Job->Slot->Way == nullptr || Job->Slot->Way->Root == nullptr) {
      continue;
    }
    const int Root = Job->Slot->Way->Root->Get();
    dev_t Device = 0;
    ino_t Inode = 0;
    if (IdentityOf(Root, Device, Inode) == 0) {
      const TFileSystem System = FileSystemOf(Device, Root);
      if (!System.Local || System.InUserSpace) {
        Pool.Grow();
        return Pool.Size();
      }
    }
    break;
  }
  return BusyHelperShare(Pool, HelperFourths);
}

class TPlan {
public:
  TPlan(TNextCopy NextCopy, TJobs First, THelperPool& Pool)
      : Next(std::move(NextCopy)), Core(std::make_shared<TPlanCore>()),
        Cap(HelpersFor(First, Pool)),
        Ahead(std::min({MaxAhead, AheadPerHelper * Cap, FdBudget().Prepared})) {
    Core->Cap = Cap;
    LastSlot = First.back()->Slot;
    Core->Jobs = std::move(First);
    Core->Pool = &Pool;
    Core->Ahead = Ahead;
    Core->RetiredLimit = std::min(MaxAhead, FdBudget().Retired);
    Pull(Core->Jobs.size() < Ahead ? Ahead - Core->Jobs.size() : 0);
    unsigned Starting = 0;
    {
      const std::lock_guard<std::mutex> Lock(Core->Mutex);
      Starting = ReserveHelpers(*Core, 1);
    }
    CallReserved(Core, Starting);
  }

  // The plan's jobs still queued end at once when they run; those running
  // are waited for.
  ~TPlan() {
    std::unique_lock<std::mutex> Lock(Core->Mutex);
    Core->Stopping = true;
    Core->Finished.wait(Lock, [this] { return Core->Active == 0; });
    TJobs Jobs;
    Jobs.swap(Core->Jobs);
    for (const auto& Job : Jobs) {
      Withdraw(Job->Result);
    }
    std::vector<std::unique_ptr<TPrepared>> Retired;
    Retired.swap(Core->Retired);
    std::vector<std::shared_ptr<TFd>> RetiredFds;
    RetiredFds.swap(Core->RetiredFds);
    Lock.unlock();
  }

  TPlan(const TPlan&) = delete;
  TPlan& operator=(const TPlan&) = delete;

  std::unique_ptr<TPrepared> Take(const std::string& Source, const std::string& Target) {
    Core->Pool->RethrowFailure();
    TPlanCore& C = *Core;
    std::unique_lock<std::mutex> Lock(C.Mutex);
    std::size_t Found = 0;
    while (Found < C.Jobs.size() &&
           (C.Jobs[Found]->Source != Source || C.Jobs[Found]->Target != Target)) {
      ++Found;
    }
    if (Found == C.Jobs.size()) {
      return nullptr;
    }
    // Copies planned before it will not come: drop what they prepared,
    // once the lock is let go.
    const std::shared_ptr<TJob> Job = C.Jobs[Found];
    std::vector<std::unique_ptr<TPrepared>> Dropped;
    for (std::size_t I = 0; I < Found; ++I) {
      Dropped.push_back(Drop(*C.Jobs.front()));
      C.Jobs.pop_front();
    }
    C.Jobs.pop_front();
    C.Waiting = true;
    C.Finished.wait(Lock, [&] { return !Job->Busy; });
    C.Waiting = false;
    std::unique_ptr<TPrepared> Result = std::move(Job->Result);
    const std::exception_ptr Thrown = Job->Thrown;
    Job->State = TJobState::jsTaken;
    Lock.unlock();
    for (auto& Gone : Dropped) {
      Withdraw(Gone);
    }
    Dropped.clear();
    if (Thrown) {
      std::rethrow_exception(Thrown);
    }
    // Helpers are called once half the window is free, and only one of
    // them: each call costs the program's thread more than a copy it hands
    // over. The helper called calls the next while work is left.
    Freed += Pull(Found + 1);
    if (Freed >= Ahead / 2) {
      Freed = 0;
      Lock.lock();
      const unsigned One = ReserveHelpers(C, 1);
      Lock.unlock();
      CallReserved(Core, One);
    }
    return Result;
  }

  bool Await(const std::string& Source, const std::string& Target) {
    TPlanCore& C = *Core;
    std::unique_lock<std::mutex> Lock(C.Mutex);
    for (const auto& Planned : C.Jobs) {
      if (Planned->Source == Source && Planned->Target == Target) {
        const std::shared_ptr<TJob> Job = Planned;
        const unsigned All = ReserveHelpers(C, C.Cap);
        Lock.unlock();
        CallReserved(Core, All);
        Lock.lock();
        C.Waiting = true;
        C.Finished.wait(Lock, [&] {
          return (Job->State != TJobState::jsPending && !Job->Busy) ||
                 (C.Helping == 0 && Job->State == TJobState::jsPending);
        });
        C.Waiting = false;
        return Job->State == TJobState::jsReady;
      }
    }
    return false;
  }

  // What a copy made ready leaves once it is in place goes on a helper,
  // which closes its descriptors.
  void Retire(std::unique_ptr<TPrepared> Done) { RetireInto(Core->Retired, std::move(Done)); }
  void Retire(std::shared_ptr<TFd> Fd) { RetireInto(Core->RetiredFds, std::move(Fd)); }

  void DirectoryMade() {
    TPlanCore& C = *Core;
    std::unique_lock<std::mutex> Lock(C.Mutex);
    for (const auto& Job : C.Jobs) {
      if (Job->State == TJobState::jsNoDir) {
        Job->State = TJobState::jsPending;
        const std::lock_guard<std::mutex> SlotLock(Job->Slot->Mutex);
        if (Job->Slot->State == TSlotState::ssMissing) {
          Job->Slot->State = TSlotState::ssUntried;
        }
      }
    }
    const unsigned All = ReserveHelpers(C, C.Cap);
    Lock.unlock();
    CallReserved(Core, All);
  }

private:
  // A helper is called to close what was retired once there is a good deal
  // of it; past as many as the descriptors allow to wait, the rest is
  // closed here.
  template <class T> void RetireInto(std::vector<T>& Into, T Item) {
    TPlanCore& C = *Core;
    std::unique_lock<std::mutex> Lock(C.Mutex);
    const std::size_t Waiting = C.Retired.size() + C.RetiredFds.size();
    if (Waiting >= C.RetiredLimit) {
      Lock.unlock();
      Item = T();
      return;
    }
    Into.push_back(std::move(Item));
    const unsigned One = Waiting + 1 >= C.RetiredLimit && C.Helping == 0 ? ReserveHelpers(C, 1) : 0;
    Lock.unlock();
    CallReserved(Core, One);
  }

  // On the program's thread: takes up to Count more planned copies into the
  // window; returns how many there were.
  std::size_t Pull(std::size_t Count) {
    TJobs More;
    while (More.size() < Count) {
      auto Job = MakeJob(Next, LastSlot);
      if (Job == nullptr) {
        break;
      }
      More.push_back(std::move(Job));
    }
    if (!More.empty()) {
      const std::lock_guard<std::mutex> Lock(Core->Mutex);
      Core->Jobs.insert(Core->Jobs.end(), More.begin(), More.end());
    }
    return More.size();
  }

  // With the lock held: the job goes, with what it prepared, which the
  // caller lets go of; a helper still making it lets go of what it makes.
  static std::unique_ptr<TPrepared> Drop(TJob& Job) {
    Job.State = TJobState::jsTaken;
    return std::move(Job.Result);
  }

  TNextCopy Next;                     // the program's thread only
  std::shared_ptr<TDirSlot> LastSlot; // that of the last job pulled; ditto
  std::shared_ptr<TPlanCore> Core;
  const unsigned Cap; // the jobs the plan may have on the pool
  const std::size_t Ahead;
  std::size_t Freed = 0; // places in the window since a helper was last called
};

// Used from the program's one thread only.
std::unique_ptr<TPlan>& Plan() {
  static std::unique_ptr<TPlan> Instance;
  return Instance;
}

// The number of the plan, and of the last one made; the program's thread
// only.
std::uint64_t PlanId = 0;
std::uint64_t LastPlanId = 0;

} // namespace

std::unique_ptr<TPrepared> TakePrepared(const std::string& Source, const std::string& Target) {
  return Plan() ? Plan()->Take(Source, Target) : nullptr;
}

void RetirePrepared(std::unique_ptr<TPrepared> Done) {
  if (Plan() && Done) {
    Plan()->Retire(std::move(Done));
  }
}

void CloseLater(std::shared_ptr<TFd> Fd) {
  if (Plan() && Fd) {
    Plan()->Retire(std::move(Fd));
  }
}

bool AwaitPrepared(const std::string& Source, const std::string& Target) {
  return Plan() && Plan()->Await(Source, Target);
}

void NoteDirectoryMade() {
  if (Plan()) {
    Plan()->DirectoryMade();
  }
}

std::uint64_t StartPlan(const TNextCopy& Next) {
  ForgetPlannedCopies();
  THelperPool* const Pool = Helpers();
  if (!Next || Pool == nullptr || FdBudget().Prepared == 0) {
    return 0;
  }
  TJobs First;
  std::shared_ptr<TDirSlot> Last;
  while (First.size() < MinPlanned) {
    auto Job = MakeJob(Next, Last);
    if (Job == nullptr) {
      return 0;
    }
    First.push_back(std::move(Job));
  }
  Plan() = std::make_unique<TPlan>(Next, std::move(First), *Pool);
  PlanId = ++LastPlanId;
  return PlanId;
}

void EndPlan(std::uint64_t Id) noexcept {
  if (Id != 0 && Id == PlanId) {
    ForgetPlannedCopies();
  }
}

bool ForgetPlannedCopies() noexcept {
  const bool Had = Plan() != nullptr;
  Plan().reset();
  PlanId = 0;
  return Had;
}

namespace {

// The helpers stop: the plan ends with them.
void StopPreparing() noexcept {
  ForgetPlannedCopies();
}

void Nothing() noexcept {}

const THelperUser Preparing(StopPreparing, Nothing);

const TRemembered PlanRemembered("the planned copies", StopPreparing,
                                 []() noexcept { return Plan() != nullptr; });

} // namespace

} // namespace plat::posix
