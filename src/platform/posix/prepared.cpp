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
// helper; each holds three descriptors until its turn.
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

struct TJob {
  std::string Source; // program paths
  std::string Target;
  TJobState State = TJobState::jsPending;
  std::unique_ptr<TPrepared> Result;
};

// Opens the source and the target's directory and fills the copy there,
// unnamed. Returns 0, ENOENT when the directory is not there, or another
// errno value.
int Prepare(const TJob& Job, TPrepared& Out) {
  std::string TargetHost;
  int Error = 0;
  if (!ToHost(Job.Source, Out.SourceHost, Error) || !ToHost(Job.Target, TargetHost, Error)) {
    return EINVAL;
  }
  Out.Dir.Reset(open(HostParent(TargetHost).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!Out.Dir.IsOpen()) {
    return errno;
  }
  if (fstat(Out.Dir.Get(), &Out.DirStat) != 0) {
    return errno;
  }
  Out.Source.Reset(open(Out.SourceHost.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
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
  return FillOnce(Out.Source, Out.Dir.Get(), Out.Before, Out.Copy, Out.Stored,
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
    TJob& Job = Jobs[Found];
    // Helpers asleep are woken a few copies at a time: each wake-up costs
    // the program's thread more than the copy it hands over.
    Freed += Found + 1 - Turn;
    Turn = Found + 1;
    if (Freed >= WakeBatch || !Retired.empty()) {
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
    Jobs.push_back({Copy.Source, Copy.Target, posix::TJobState::jsPending, nullptr});
  }
  posix::Plan() = std::make_unique<posix::TPlan>(std::move(Jobs), Helpers);
}

} // namespace plat
