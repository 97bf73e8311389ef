// The cost of reading a whole tree into an entry list.

#include "benchtree.h"
#include "tree/direntrylist.h"
#include "tree/scanner.h"

#include <benchmark/benchmark.h>

namespace {

// The scan is given its path with backslashes, so the host path is converted first.
std::string Internal(std::string Path) {
  for (char& C : Path) {
    if (C == '/') {
      C = '\\';
    }
  }
  return Path;
}

void BM_ScanTree(benchmark::State& State) {
  const long Files = State.range(0);
  const std::string Root = bench::WorkDir("scan") + "/t" + std::to_string(Files);
  const long Entries = bench::MakeTree(Root, Files);
  const std::string PathSpec = Internal(Root) + "\\*.*";
  for (auto _ : State) {
    // A new list for each iteration, so its destruction is timed too.
    TDirEntryList List;
    const int Found = FindEntries(List, PathSpec, true, skEverything);
    // MakeTree's count leaves out the root, so 10000 files in 500 directories must be found as
    // 10499 entries.
    if (Found != Entries) {
      State.SkipWithError("wrong entry count");
      break;
    }
    benchmark::DoNotOptimize(Found);
  }
  State.counters["entries"] = static_cast<double>(Entries);
  // The inverted rate is time per entry: 21 ms for 10499 entries shows as about 2 us.
  State.counters["per_entry"] = benchmark::Counter(static_cast<double>(Entries),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_ScanTree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
