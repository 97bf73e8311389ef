// Whole runs of the morvel binary: the first copy of a tree into an empty one
// (the usual tree, and one flat directory of many files), and a run over two
// identical trees. Peak memory is the child's peak
// resident set.

#include "benchtree.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs morvel with stdout to /dev/null; returns its exit code and peak RSS (KiB).
int RunMorvel(const std::vector<std::string>& Args, long& PeakKiB) {
  std::vector<std::string> Argv{MORVEL_BINARY};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  std::vector<char*> Ptrs;
  Ptrs.reserve(Argv.size() + 1);
  for (auto& A : Argv) {
    Ptrs.push_back(A.data());
  }
  Ptrs.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Ptrs[0], &Actions, nullptr, Ptrs.data(), environ) != 0) {
    return -1;
  }
  posix_spawn_file_actions_destroy(&Actions);
  int Status = 0;
  rusage Usage{};
  wait4(Pid, &Status, 0, &Usage);
  PeakKiB = Usage.ru_maxrss;
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

void Report(benchmark::State& State, long Entries, long PeakKiB) {
  State.counters["entries"] = static_cast<double>(Entries);
  State.counters["peak_MiB"] = static_cast<double>(PeakKiB) / 1024.0;
  // Both trees are in memory at once.
  State.counters["bytes_per_entry"] =
      static_cast<double>(PeakKiB) * 1024.0 / (2.0 * static_cast<double>(Entries));
}

// The first copy of the tree at Src into an empty directory Dst.
void InitialCopy(benchmark::State& State, const std::string& Src, const std::string& Dst,
                 long Entries) {
  long Peak = 0;
  for (auto _ : State) {
    State.PauseTiming();
    bench::RemoveTree(Dst);
    std::filesystem::create_directories(Dst);
    State.ResumeTiming();
    if (RunMorvel({Src + "/", Dst + "/", "/MS", "/Q1"}, Peak) != 0) {
      State.SkipWithError("morvel failed");
      break;
    }
  }
  Report(State, Entries, Peak);
}

void BM_InitialCopy(benchmark::State& State) {
  const long Files = State.range(0);
  const std::string Work = bench::WorkDir("run");
  const std::string Src = Work + "/src" + std::to_string(Files);
  const long Entries = bench::MakeTree(Src, Files);
  InitialCopy(State, Src, Work + "/dst" + std::to_string(Files), Entries);
}

// Every file new in one large directory: each is made beside the ones just
// made before it.
void BM_InitialCopyFlat(benchmark::State& State) {
  const long Files = State.range(0);
  const std::string Work = bench::WorkDir("run");
  const std::string Src = Work + "/flat" + std::to_string(Files);
  const long Entries = bench::MakeFlatTree(Src, Files);
  InitialCopy(State, Src, Work + "/flatdst" + std::to_string(Files), Entries);
}

void BM_NoChange(benchmark::State& State) {
  const long Files = State.range(0);
  const std::string Work = bench::WorkDir("run");
  const std::string Src = Work + "/src" + std::to_string(Files);
  const long Entries = bench::MakeTree(Src, Files);
  const std::string Dst = Work + "/same" + std::to_string(Files);
  long Peak = 0;
  bench::RemoveTree(Dst);
  std::filesystem::create_directories(Dst);
  if (RunMorvel({Src + "/", Dst + "/", "/MS", "/Q1"}, Peak) != 0) {
    State.SkipWithError("first run failed");
    return;
  }
  for (auto _ : State) {
    if (RunMorvel({Src + "/", Dst + "/", "/MS", "/Q1"}, Peak) != 0) {
      State.SkipWithError("morvel failed");
      break;
    }
  }
  Report(State, Entries, Peak);
}

} // namespace

BENCHMARK(BM_InitialCopy)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_InitialCopyFlat)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_NoChange)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
