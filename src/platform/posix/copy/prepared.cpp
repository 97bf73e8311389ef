#include "platform/posix/copy/prepared.h"
#include "platform/posix/base/cores.h"

#include "platform/platform.h"
#include "platform/posix/base/hostpath.h"
#include "platform/posix/copy/fill.h"
#include "platform/posix/listing/readahead.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat::posix {

namespace {

// Fewer copies than this are made one after the other: the hand-over would
// cost more than it saves.
constexpr std::size_t MinPlanned = 16;
constexpr unsigned MaxHelpers = 8;
// How many copies may be prepared ahead of the one in turn, for each
// helper; each holds two descriptors (and one of its directory) until its
// turn.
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

// The target directory of planned copies that follow each other: opened by
// the first helper that needs it, and let go of with the last of them.
struct TDirSlot {
  std::string Host;
  std::mutex Mutex;
  bool Tried = false; // opened, or failed to (Error)
  int Error = 0;
  std::shared_ptr<const TTargetDir> Dir;
};

struct TJob {
  std::string Source; // program paths
  std::string Target;
  std::shared_ptr<TDirSlot> Slot; // null: never prepared
  TJobState State = TJobState::jsPending;
  bool Running = false; // a helper is making it
  std::unique_ptr<TPrepared> Result;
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
  std::string TargetHost;
  int Error = 0;
  if (!ToHost(Job->Target, TargetHost, Error)) {
    Job->State = TJobState::jsFailed;
    return Job;
  }
  std::string DirHost = HostParent(TargetHost);
  if (Last == nullptr || Last->Host != DirHost) {
    Last = std::make_shared<TDirSlot>();
    Last->Host = std::move(DirHost);
  }
  Job->Slot = Last;
  return Job;
}

// The directory of the slot, opened when it has not been yet. Returns 0 or
// an errno value (ENOENT: the directory is not there, for now).
int OpenSlot(TDirSlot& Slot, std::shared_ptr<const TTargetDir>& Dir) {
  const std::lock_guard<std::mutex> Lock(Slot.Mutex);
  if (!Slot.Tried) {
    auto Opened = std::make_shared<TTargetDir>();
    Opened->Fd.Reset(open(Slot.Host.c_str(), OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
    Slot.Error = !Opened->Fd.IsOpen() || fstat(Opened->Fd.Get(), &Opened->Stat) != 0 ? errno : 0;
    if (Slot.Error == 0) {
      Slot.Dir = std::move(Opened);
    }
    Slot.Tried = true;
  }
  Dir = Slot.Dir;
  return Slot.Error;
}

// Opens the source and the target's directory and fills the copy there,
// unnamed. Returns 0, ENOENT when the directory is not there, or another
// errno value.
int Prepare(const TJob& Job, TPrepared& Out) {
  if (Job.Slot == nullptr) {
    return EINVAL;
  }
  int Error = OpenSlot(*Job.Slot, Out.Dir);
  if (Error != 0) {
    return Error;
  }
  if (!ToHost(Job.Source, Out.SourceHost, Error)) {
    return EINVAL;
  }
  // A pipe put in the file's place since the scan is never waited on here.
  Out.Source.Reset(open(Out.SourceHost.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!Out.Source.IsOpen()) {
    // A link, or not there as written: its turn finds it as usual.
    return errno == ENOENT ? EINVAL : errno;
  }
  if (fstat(Out.Source.Get(), &Out.Before) != 0) {
    return errno;
  }
  if (!S_ISREG(Out.Before.st_mode) || Out.Before.st_size > MaxAheadSize) {
    return EINVAL;
  }
  // Whether the source held still is seen in its turn, which compares its
  // state then with Before.
  Error = FillOnce(Out.Source, Out.Dir->Fd.Get(), Out.Before, Out.Copy, Out.Stored,
                   TNewFileKind::nkUnnamedOnly);
  if (Error == 0 && fstat(Out.Copy->Descriptor(), &Out.Made) != 0) {
    return errno;
  }
  return Error;
}

using TJobs = std::deque<std::shared_ptr<TJob>>;

class TPlan {
public:
  TPlan(TNextCopy NextCopy, TJobs First, unsigned Helpers)
      : Next(std::move(NextCopy)), Jobs(std::move(First)),
        Ahead(std::min<std::size_t>(MaxAhead, AheadPerHelper * Helpers)) {
    LastSlot = Jobs.back()->Slot;
    Pull(Jobs.size() < Ahead ? Ahead - Jobs.size() : 0);
    // A thread the system refuses leaves the copies to the program's own.
    try {
      Threads.reserve(Helpers);
      for (unsigned I = 0; I < Helpers; ++I) {
        Threads.emplace_back([this] { Serve(); });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }

  ~TPlan() {
    {
      const std::lock_guard<std::mutex> Lock(Mutex);
      Stopping = true;
    }
    Wake.notify_all();
    for (auto& T : Threads) {
      T.join();
    }
  }

  TPlan(const TPlan&) = delete;
  TPlan& operator=(const TPlan&) = delete;

  std::unique_ptr<TPrepared> Take(const std::string& Source, const std::string& Target) {
    std::unique_lock<std::mutex> Lock(Mutex);
    std::size_t Found = 0;
    while (Found < Jobs.size() &&
           (Jobs[Found]->Source != Source || Jobs[Found]->Target != Target)) {
      ++Found;
    }
    if (Found == Jobs.size()) {
      return nullptr;
    }
    // Copies planned before it will not come: drop what they prepared.
    const std::shared_ptr<TJob> Job = Jobs[Found];
    for (std::size_t I = 0; I < Found; ++I) {
      Drop(*Jobs.front());
      Jobs.pop_front();
    }
    Jobs.pop_front();
    Waiting = true;
    Finished.wait(Lock, [&] { return !Job->Running; });
    Waiting = false;
    std::unique_ptr<TPrepared> Result = std::move(Job->Result);
    Job->State = TJobState::jsTaken;
    Lock.unlock();
    // Helpers asleep are woken once half the window is free, and only one
    // of them: each wake-up costs the program's thread more than a copy it
    // hands over. The helper woken wakes the next while work is left.
    Freed += Pull(Found + 1);
    if (Freed >= Ahead / 2) {
      Freed = 0;
      Lock.lock();
      const bool Asleep = Sleeping > 0;
      Lock.unlock();
      if (Asleep) {
        Wake.notify_one();
      }
    }
    return Result;
  }

  bool Await(const std::string& Source, const std::string& Target) {
    std::unique_lock<std::mutex> Lock(Mutex);
    if (Threads.empty()) {
      return false;
    }
    for (const auto& Job : Jobs) {
      if (Job->Source == Source && Job->Target == Target) {
        Wake.notify_all();
        Waiting = true;
        Finished.wait(Lock, [&] {
          return Stopping || (Job->State != TJobState::jsPending && !Job->Running);
        });
        Waiting = false;
        return Job->State == TJobState::jsReady;
      }
    }
    return false;
  }

  // What a copy made ready leaves once it is in place goes on a helper,
  // which closes its descriptors.
  void Retire(std::unique_ptr<TPrepared> Done) { RetireInto(Retired, std::move(Done)); }
  void Retire(std::shared_ptr<TFd> Fd) { RetireInto(RetiredFds, std::move(Fd)); }

  void DirectoryMade() {
    {
      const std::lock_guard<std::mutex> Lock(Mutex);
      for (const auto& Job : Jobs) {
        if (Job->State == TJobState::jsNoDir) {
          Job->State = TJobState::jsPending;
          const std::lock_guard<std::mutex> SlotLock(Job->Slot->Mutex);
          if (Job->Slot->Error == ENOENT) {
            Job->Slot->Tried = false;
          }
        }
      }
    }
    Wake.notify_all();
  }

private:
  // A helper wakes to close what was retired once there is a good deal of it;
  // without helpers it goes at once.
  template <class T> void RetireInto(std::vector<T>& Into, T Item) {
    const std::lock_guard<std::mutex> Lock(Mutex);
    if (!Threads.empty()) {
      Into.push_back(std::move(Item));
    }
    if (Retired.size() + RetiredFds.size() >= MaxAhead) {
      Wake.notify_one();
    }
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
      const std::lock_guard<std::mutex> Lock(Mutex);
      Jobs.insert(Jobs.end(), More.begin(), More.end());
    }
    return More.size();
  }

  // With the lock held: the job goes; a helper still making it lets go of
  // what it makes.
  static void Drop(TJob& Job) {
    Job.Result.reset();
    Job.State = TJobState::jsTaken;
  }

  // With the lock held: the first job of the window not begun, or null.
  std::shared_ptr<TJob> NextPending() const {
    for (const auto& Job : Jobs) {
      if (Job->State == TJobState::jsPending) {
        return Job;
      }
    }
    return nullptr;
  }

  void Serve() {
    std::unique_lock<std::mutex> Lock(Mutex);
    for (;;) {
      std::shared_ptr<TJob> Job;
      ++Sleeping;
      Wake.wait(Lock, [&] {
        return Stopping || !Retired.empty() || !RetiredFds.empty() ||
               (Job = NextPending()) != nullptr;
      });
      --Sleeping;
      if (Stopping) {
        return;
      }
      if (!Retired.empty() || !RetiredFds.empty()) {
        std::vector<std::unique_ptr<TPrepared>> Closing;
        std::vector<std::shared_ptr<TFd>> ClosingFds;
        Closing.swap(Retired);
        ClosingFds.swap(RetiredFds);
        Lock.unlock();
        Closing.clear();
        ClosingFds.clear();
        Lock.lock();
        continue;
      }
      Job->State = TJobState::jsRunning;
      Job->Running = true;
      const bool MoreForOthers = Sleeping > 0 && NextPending() != nullptr;
      Lock.unlock();
      if (MoreForOthers) {
        Wake.notify_one();
      }
      auto Result = std::make_unique<TPrepared>();
      const int Error = Prepare(*Job, *Result);
      Lock.lock();
      Job->Running = false;
      if (Job->State == TJobState::jsTaken) {
        // Dropped while it was made; Result goes, and its file with it.
        Lock.unlock();
        Result.reset();
        Lock.lock();
      } else if (Error == 0) {
        Job->State = TJobState::jsReady;
        Job->Result = std::move(Result);
      } else {
        Job->State = Error == ENOENT ? TJobState::jsNoDir : TJobState::jsFailed;
      }
      if (Waiting) {
        Finished.notify_all();
      }
    }
  }

  TNextCopy Next;                     // the program's thread only
  std::shared_ptr<TDirSlot> LastSlot; // that of the last job pulled; ditto
  TJobs Jobs;                         // the window: the copies next in turn
  const std::size_t Ahead;
  std::size_t Freed = 0; // places in the window since helpers were last woken
  bool Stopping = false;
  bool Waiting = false;  // the program's thread waits for a copy under way
  unsigned Sleeping = 0; // helpers waiting for work
  std::vector<std::unique_ptr<TPrepared>> Retired;
  std::vector<std::shared_ptr<TFd>> RetiredFds;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Finished;
  std::vector<std::thread> Threads;
};

unsigned CopyHelpers() {
  if (const auto Forced = ForcedHelperCount()) {
    return *Forced;
  }
  // The cores this process may run on, not all the machine has.
  return std::min(UsableCores(), MaxHelpers);
}

// Used from the program's one thread only.
std::unique_ptr<TPlan>& Plan() {
  static std::unique_ptr<TPlan> Instance;
  return Instance;
}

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

void StartPlan(const TNextCopy& Next) {
  ForgetPlannedCopies();
  const unsigned Helpers = CopyHelpers();
  if (!Next || Helpers == 0) {
    return;
  }
  TJobs First;
  std::shared_ptr<TDirSlot> Last;
  while (First.size() < MinPlanned) {
    auto Job = MakeJob(Next, Last);
    if (Job == nullptr) {
      return;
    }
    First.push_back(std::move(Job));
  }
  Plan() = std::make_unique<TPlan>(Next, std::move(First), Helpers);
}

bool ForgetPlannedCopies() {
  const bool Had = Plan() != nullptr;
  Plan().reset();
  return Had;
}

} // namespace plat::posix
