// Cost of the entry list at tree sizes of ten thousand to a million entries:
// adding, looking names up (found and not found), reading entries by index,
// removing entries at random positions, one pairing pass as the
// reconciliation does it, and the memory one entry takes.

#include "tree/direntrylist.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

// ---- Heap accounting ---------------------------------------------------------

// Every allocation of this program goes through here, so the bytes held by
// a list can be read off before and after filling it.
namespace {

std::atomic<long long> HeapInUse{0};
constexpr std::size_t Header = alignof(std::max_align_t);

} // namespace

void* operator new(std::size_t Size) {
  void* Block = std::malloc(Size + Header);
  if (Block == nullptr) {
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(Block) = Size;
  HeapInUse.fetch_add(static_cast<long long>(Size), std::memory_order_relaxed);
  return static_cast<char*>(Block) + Header;
}

void operator delete(void* Pointer) noexcept {
  if (Pointer == nullptr) {
    return;
  }
  void* Block = static_cast<char*>(Pointer) - Header;
  HeapInUse.fetch_sub(static_cast<long long>(*static_cast<std::size_t*>(Block)),
                      std::memory_order_relaxed);
  std::free(Block);
}

void operator delete(void* Pointer, std::size_t) noexcept {
  operator delete(Pointer);
}

namespace {

// Resident memory of the process in bytes (Linux; 0 where it cannot be read).
long long ResidentBytes() {
  std::ifstream Statm("/proc/self/statm");
  long long Pages = 0;
  long long Resident = 0;
  if (!(Statm >> Pages >> Resident)) {
    return 0;
  }
  return Resident * 4096;
}

// ---- Trees ---------------------------------------------------------------------

// Full paths as a scan of a large data tree produces them: ten top
// directories of a hundred subdirectories each, mostly short file names and
// now and then a long one.
std::vector<std::string> MakePaths(int Count, const char* Extension) {
  std::vector<std::string> Paths;
  Paths.reserve(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const int PerDirectory = 1 + Count / 1000;
    const int Directory = I / PerDirectory;
    std::string Number = std::to_string(I);
    Number.insert(0, 7 - std::min<std::size_t>(7, Number.size()), '0');
    std::string Path = "\\home\\user\\data\\d" + std::to_string(Directory / 100) + "\\d" +
                       std::to_string(Directory % 100) + "\\";
    if (I % 9 == 0) {
      Path += "Quarterly Report (Final Version) " + Number + Extension;
    } else {
      Path += "f" + Number + Extension;
    }
    Paths.push_back(std::move(Path));
  }
  return Paths;
}

const std::vector<std::string>& Paths(int Count) {
  static std::map<int, std::vector<std::string>> Cache;
  auto& Entry = Cache[Count];
  if (Entry.empty()) {
    Entry = MakePaths(Count, ".txt");
  }
  return Entry;
}

void Fill(TDirEntryList& List, const std::vector<std::string>& Names) {
  std::uint32_t Serial = 0;
  for (const std::string& Name : Names) {
    ++Serial;
    List.AddEntry(TDirEntry{Name, 0x20, 0x5A3C6B21 + Serial, Serial * 37});
  }
}

const TDirEntryList& FilledList(int Count) {
  static std::map<int, std::unique_ptr<TDirEntryList>> Cache;
  auto& Entry = Cache[Count];
  if (!Entry) {
    Entry = std::make_unique<TDirEntryList>();
    Fill(*Entry, Paths(Count));
  }
  return *Entry;
}

std::string Uppercased(std::string Name) {
  for (char& C : Name) {
    if (C >= 'a' && C <= 'z') {
      C = static_cast<char>(C - 32);
    }
  }
  return Name;
}

constexpr std::size_t QueryCount = 1 << 16;

// Names of the list in another letter case, in random order.
std::vector<std::string> HitQueries(int Count) {
  std::mt19937 Rng(7);
  const auto& Names = Paths(Count);
  std::vector<std::string> Queries;
  for (std::size_t I = 0; I < QueryCount; ++I) {
    Queries.push_back(Uppercased(Names[Rng() % Names.size()]));
  }
  return Queries;
}

// Names of the same shape that are not in the list.
std::vector<std::string> MissQueries(int Count) {
  std::mt19937 Rng(8);
  const auto Names = MakePaths(std::min<int>(Count, static_cast<int>(QueryCount)), ".tmp");
  std::vector<std::string> Queries;
  for (std::size_t I = 0; I < QueryCount; ++I) {
    Queries.push_back(Names[Rng() % Names.size()]);
  }
  return Queries;
}

// Reports the cost of one operation, given how many each iteration made.
void PerOperation(benchmark::State& State, double OperationsPerIteration) {
  State.SetItemsProcessed(static_cast<std::int64_t>(OperationsPerIteration) *
                          static_cast<std::int64_t>(State.iterations()));
  State.counters["per_op"] =
      benchmark::Counter(OperationsPerIteration, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// ---- Benchmarks ----------------------------------------------------------------

// Memory first, while the heap is fresh.
void BM_MemoryPerEntry(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const auto& Names = Paths(Count);
  double NameBytes = 0;
  for (const auto& Name : Names) {
    NameBytes += static_cast<double>(Name.size());
  }
  double Heap = 0;
  double Resident = 0;
  for (auto _ : State) {
    const long long HeapBefore = HeapInUse.load();
    const long long ResidentBefore = ResidentBytes();
    auto List = std::make_unique<TDirEntryList>();
    Fill(*List, Names);
    Heap = static_cast<double>(HeapInUse.load() - HeapBefore);
    Resident = static_cast<double>(ResidentBytes() - ResidentBefore);
    State.PauseTiming();
    List.reset();
    State.ResumeTiming();
  }
  State.counters["heap_bytes_per_entry"] = Heap / Count;
  State.counters["rss_bytes_per_entry"] = Resident / Count;
  State.counters["path_chars_per_entry"] = NameBytes / Count;
}
BENCHMARK(BM_MemoryPerEntry)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AddEntry(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const auto& Names = Paths(Count);
  for (auto _ : State) {
    auto List = std::make_unique<TDirEntryList>();
    Fill(*List, Names);
    State.PauseTiming();
    List.reset();
    State.ResumeTiming();
  }
  PerOperation(State, Count);
}

void BM_IndexOfNameHit(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const TDirEntryList& List = FilledList(Count);
  const auto Queries = HitQueries(Count);
  std::size_t Next = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(List.IndexOfName(Queries[Next++ & (QueryCount - 1)]));
  }
  PerOperation(State, 1);
}

void BM_IndexOfNameMiss(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const TDirEntryList& List = FilledList(Count);
  const auto Queries = MissQueries(Count);
  std::size_t Next = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(List.IndexOfName(Queries[Next++ & (QueryCount - 1)]));
  }
  PerOperation(State, 1);
}

std::vector<int> RandomIndexes(int Count) {
  std::mt19937 Rng(9);
  std::vector<int> Indexes;
  for (std::size_t I = 0; I < QueryCount; ++I) {
    Indexes.push_back(static_cast<int>(Rng() % static_cast<unsigned>(Count)));
  }
  return Indexes;
}

void BM_GetEntry(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const TDirEntryList& List = FilledList(Count);
  const auto Indexes = RandomIndexes(Count);
  std::size_t Next = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(List.GetEntry(Indexes[Next++ & (QueryCount - 1)]));
  }
  PerOperation(State, 1);
}

// The same after a tenth of the entries were removed, so that every index
// goes through the live-slot index.
void BM_GetEntryAfterRemovals(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  TDirEntryList List;
  Fill(List, Paths(Count));
  std::mt19937 Rng(10);
  for (int I = 0; I < Count / 10; ++I) {
    List.DeleteEntry(static_cast<int>(Rng() % static_cast<unsigned>(List.Count())));
  }
  const auto Indexes = RandomIndexes(List.Count());
  std::size_t Next = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(List.GetEntry(Indexes[Next++ & (QueryCount - 1)]));
  }
  PerOperation(State, 1);
}

// Removes three quarters of the entries, each at a random position.
void BM_DeleteEntry(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const auto& Names = Paths(Count);
  const int Removals = Count / 4 * 3;
  std::mt19937 Rng(11);
  std::vector<unsigned> Draws(static_cast<std::size_t>(Removals));
  for (auto& Draw : Draws) {
    Draw = static_cast<unsigned>(Rng());
  }
  for (auto _ : State) {
    State.PauseTiming();
    auto List = std::make_unique<TDirEntryList>();
    Fill(*List, Names);
    State.ResumeTiming();
    for (unsigned Draw : Draws) {
      List->DeleteEntry(static_cast<int>(Draw % static_cast<unsigned>(List->Count())));
    }
    State.PauseTiming();
    List.reset();
    State.ResumeTiming();
  }
  PerOperation(State, Removals);
}

// The first pass of a reconciliation of two equal trees whose names differ
// in letter case: each entry of list 1 is read, looked up in list 2, and its
// counterpart removed from list 2.
void BM_PairingPass(benchmark::State& State) {
  const int Count = static_cast<int>(State.range(0));
  const auto& Names = Paths(Count);
  std::vector<std::string> Upper;
  Upper.reserve(Names.size());
  for (const auto& Name : Names) {
    Upper.push_back(Uppercased(Name));
  }
  const TDirEntryList& List1 = FilledList(Count);
  for (auto _ : State) {
    State.PauseTiming();
    auto List2 = std::make_unique<TDirEntryList>();
    Fill(*List2, Upper);
    State.ResumeTiming();
    for (int I = 0; I < List1.Count(); ++I) {
      const TDirEntry Entry = List1.GetEntry(I);
      const int Match = List2->IndexOfName(Entry.Name);
      if (Match >= 0) {
        List2->DeleteEntry(Match);
      }
    }
    State.PauseTiming();
    List2.reset();
    State.ResumeTiming();
  }
  PerOperation(State, Count);
}

void Sizes(benchmark::internal::Benchmark* B) {
  B->Arg(10000)->Arg(100000)->Arg(1000000);
}

BENCHMARK(BM_AddEntry)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexOfNameHit)->Apply(Sizes);
BENCHMARK(BM_IndexOfNameMiss)->Apply(Sizes);
BENCHMARK(BM_GetEntry)->Apply(Sizes);
BENCHMARK(BM_GetEntryAfterRemovals)->Apply(Sizes);
BENCHMARK(BM_DeleteEntry)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairingPass)->Apply(Sizes)->Unit(benchmark::kMillisecond);

} // namespace
