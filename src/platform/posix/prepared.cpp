#include "platform/posix/prepared.h"

#include "platform/platform.h"
#include "platform/posix/fill.h"
#include "platform/posix/hostpath.h"
#include "platform/posix/workers.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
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
constexpr std::size_t WakeBatch = 8;
// A larger file is copied in its turn: what lies ready ahead holds room on
// the target's disk that the copies in turn may need.
constexpr off_t MaxAheadSize = off_t{16} << 20;

enum class TJobState {
  jsPending, // not begun
  jsRunning, // a helper prepares it
  jsNoDir,   // its directory was not there yet
  jsReady,   // prepared
  jsFailed,  // cannot be prepared: its turn makes it the usual way
  jsTaken,   // its turn has come (or gone)
};

// The target directory of planned copies that follow each other: opened by
// the first helper that needs it, and let go of once the last of them has
// had its turn.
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
  std::unique_ptr<TPrepared> Result;
};

// The directory of the slot, opened when it has not been yet. Returns 0 or
// an errno value (ENOENT: the directory is not there, for now).
int OpenSlot(TDirSlot& Slot, std::shared_ptr<const TTargetDir>& Dir) {
  const std::lock_guard<std::mutex> Lock(Slot.Mutex);
  if (!Slot.Tried) {
    auto Opened = std::make_shared<TTargetDir>();
    Opened->Fd.Reset(open(Slot.Host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    Slot.Error = !Opened->Fd.IsOpen() || fstat(Opened->Fd.Get(), &Opened->Stat) != 0 ? errno : 0;
    if (Slot.Error == 0) {
      Slot.Dir = std::move(Opened);
    }
    Slot.Tried = true;
  }
  Dir = Slot.Dir;
  // Let go of already: its copies have all had their turn.
  return Slot.Error != 0 ? Slot.Error : (Dir != nullptr ? 0 : EINVAL);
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
  return FillOnce(Out.Source, Out.Dir->Fd.Get(), Out.Before, Out.Copy, Out.Stored,
                  TNewFileKind::nkUnnamedOnly);
}

class TPlan {
public:
  TPlan(std::vector<TJob> Planned, unsigned Helpers)
      : Jobs(std::move(Planned)), Ahead(std::min<std::size_t>(MaxAhead, AheadPerHelper * Helpers)) {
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
    const std::size_t End = WindowEnd();
    std::size_t Found = Turn;
    while (Found < End && (Jobs[Found].Source != Source || Jobs[Found].Target != Target)) {
      ++Found;
    }
    if (Found == End) {
      return nullptr;
    }
    // Copies planned before it will not come: drop what they prepared.
    for (std::size_t I = Turn; I < Found; ++I) {
      Drop(Jobs[I]);
    }
    // A directory none of the copies still to come goes to is let go of.
    for (std::size_t I = Turn; I <= Found; ++I) {
      const auto& Slot = Jobs[I].Slot;
      if (Slot != nullptr && (I + 1 == Jobs.size() || Jobs[I + 1].Slot != Slot)) {
        const std::lock_guard<std::mutex> SlotLock(Slot->Mutex);
        Slot->Dir.reset();
      }
    }
    TJob& Job = Jobs[Found];
    // Helpers asleep are woken a few copies at a time: each wake-up costs
    // the program's thread more than the copy it hands over.
    Freed += Found + 1 - Turn;
    Turn = Found + 1;
    if (Freed >= WakeBatch || Retired.size() >= MaxAhead) {
      Freed = 0;
      Wake.notify_all();
    }
    Waiting = true;
    Finished.wait(Lock, [&] { return Job.State != TJobState::jsRunning; });
    Waiting = false;
    std::unique_ptr<TPrepared> Result;
    if (Job.State == TJobState::jsReady) {
      Result = std::move(Job.Result);
    }
    Job.State = TJobState::jsTaken;
    return Result;
  }

  bool Await(const std::string& Source, const std::string& Target) {
    std::unique_lock<std::mutex> Lock(Mutex);
    if (Threads.empty()) {
      return false;
    }
    for (std::size_t I = Turn, End = WindowEnd(); I < End; ++I) {
      TJob& Job = Jobs[I];
      if (Job.Source == Source && Job.Target == Target) {
        Wake.notify_all();
        Waiting = true;
        Finished.wait(Lock, [&] {
          return Job.State != TJobState::jsPending && Job.State != TJobState::jsRunning;
        });
        Waiting = false;
        return Job.State == TJobState::jsReady;
      }
    }
    return false;
  }

  // What a copy made ready leaves once it is in place goes on a helper,
  // which closes its descriptors.
  void Retire(std::unique_ptr<TPrepared> Done) {
    const std::lock_guard<std::mutex> Lock(Mutex);
    if (!Threads.empty()) {
      Retired.push_back(std::move(Done));
    }
  }

  void DirectoryMade() {
    {
      const std::lock_guard<std::mutex> Lock(Mutex);
      for (std::size_t I = Turn, End = WindowEnd(); I < End; ++I) {
        if (Jobs[I].State == TJobState::jsNoDir) {
          Jobs[I].State = TJobState::jsPending;
          const std::lock_guard<std::mutex> SlotLock(Jobs[I].Slot->Mutex);
          if (Jobs[I].Slot->Error == ENOENT) {
            Jobs[I].Slot->Tried = false;
          }
        }
      }
    }
    Wake.notify_all();
  }

private:
  std::size_t WindowEnd() const { return std::min(Jobs.size(), Turn + Ahead); }

  // With the lock held.
  static void Drop(TJob& Job) {
    if (Job.State != TJobState::jsRunning) {
      Job.Result.reset();
    }
    Job.State = TJobState::jsTaken;
  }

  // With the lock held: the first job of the window not begun, or null.
  TJob* NextPending() {
    for (std::size_t I = Turn, End = WindowEnd(); I < End; ++I) {
      if (Jobs[I].State == TJobState::jsPending) {
        return &Jobs[I];
      }
    }
    return nullptr;
  }

  void Serve() {
    std::unique_lock<std::mutex> Lock(Mutex);
    for (;;) {
      TJob* Job = nullptr;
      Wake.wait(Lock,
                [&] { return Stopping || !Retired.empty() || (Job = NextPending()) != nullptr; });
      if (Stopping) {
        return;
      }
      if (!Retired.empty()) {
        std::vector<std::unique_ptr<TPrepared>> Closing;
        Closing.swap(Retired);
        Lock.unlock();
        Closing.clear();
        Lock.lock();
        continue;
      }
      Job->State = TJobState::jsRunning;
      Lock.unlock();
      auto Result = std::make_unique<TPrepared>();
      const int Error = Prepare(*Job, *Result);
      Lock.lock();
      if (Job->State == TJobState::jsTaken) {
        // Dropped while it was made; Result goes, and its file with it.
      } else if (Error == 0) {
        Job->State = TJobState::jsReady;
        Job->Result = std::move(Result);
      } else {
        Job->State = Error == ENOENT ? TJobState::jsNoDir : TJobState::jsFailed;
      }
      if (Waiting) {
        Finished.notify_one();
      }
    }
  }

  std::vector<TJob> Jobs;
  const std::size_t Ahead;
  std::size_t Turn = 0;
  bool Stopping = false;
  bool Waiting = false;  // the program's thread waits for a copy under way
  std::size_t Freed = 0; // places in the window since helpers were last woken
  std::vector<std::unique_ptr<TPrepared>> Retired;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Finished;
  std::vector<std::thread> Threads;
};

unsigned CopyHelpers() {
  if (const auto Forced = ForcedHelperCount()) {
    return *Forced;
  }
  return std::min(std::thread::hardware_concurrency(), MaxHelpers);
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

bool AwaitPrepared(const std::string& Source, const std::string& Target) {
  return Plan() && Plan()->Await(Source, Target);
}

void NoteDirectoryMade() {
  if (Plan()) {
    Plan()->DirectoryMade();
  }
}

bool ForgetPlannedCopies() {
  const bool Had = Plan() != nullptr;
  Plan().reset();
  return Had;
}

} // namespace plat::posix

namespace plat {

void PlanCopies(const std::vector<TCopyHint>& Copies) {
  posix::ForgetPlannedCopies();
  const unsigned Helpers = posix::CopyHelpers();
  if (Copies.size() < posix::MinPlanned || Helpers == 0) {
    return;
  }
  std::vector<posix::TJob> Jobs;
  Jobs.reserve(Copies.size());
  for (const TCopyHint& Copy : Copies) {
    Jobs.push_back({Copy.Source, Copy.Target, nullptr, posix::TJobState::jsPending, nullptr});
    std::string TargetHost;
    int Error = 0;
    if (!posix::ToHost(Copy.Target, TargetHost, Error)) {
      continue;
    }
    std::string DirHost = posix::HostParent(TargetHost);
    // Copies into one directory follow each other in a pass.
    const std::size_t N = Jobs.size();
    if (N > 1 && Jobs[N - 2].Slot != nullptr && Jobs[N - 2].Slot->Host == DirHost) {
      Jobs.back().Slot = Jobs[N - 2].Slot;
    } else {
      Jobs.back().Slot = std::make_shared<posix::TDirSlot>();
      Jobs.back().Slot->Host = std::move(DirHost);
    }
  }
  posix::Plan() = std::make_unique<posix::TPlan>(std::move(Jobs), Helpers);
}

} // namespace plat
