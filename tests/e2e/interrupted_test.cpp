// Runs that end half-way, killed at a chosen call or after a chance delay:
// nothing they leave is taken for data by a later run, every file still holds
// one of its own versions, and the next run brings the trees into agreement,
// with the slave in the test directory and on the FUSE drivers of FAT, exFAT
// and NTFS (which rename only over an entry, or by way of a second link).
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using fx::T0;
using fx::T1;
using fx::TSwitches;
using fx::TTextLines;
using fx::TTree;

// The exit code of a run that SIGKILL ended.
constexpr int KilledExit = 128 + 9;

bool IsCopyLeftover(const std::string& Name) {
  return Name.rfind(".~mv", 0) == 0;
}

// The name of the one entry of HostDir that a copy left, or empty.
std::string CopyLeftoverIn(const std::string& HostDir) {
  for (const auto& Name : fx::EntryNames(HostDir)) {
    if (IsCopyLeftover(Name)) {
      return Name;
    }
  }
  return {};
}

std::string Output(const fx::TSyncTrees& Trees, const TSwitches& Switches, std::size_t Count1,
                   std::size_t Count2, const TTextLines& Pass1, int Total) {
  const bool Simulate = Switches.back() == "/X";
  return fx::Output({fx::SettingsLines(Trees.ShownSettings(Switches)),
                     {fx::ScanLine(Trees.D1(), Count1), fx::ScanLine(Trees.D2(), Count2)},
                     fx::PassLines(Trees.D1(), Pass1),
                     fx::PassLines(Trees.D2(), {}),
                     fx::TotalLines(Total, Simulate)});
}

// A run killed after naming its finished copy and before putting it over the
// target left the copy under its temporary name; the next Peer-peer run
// copied it into directory 1 as a file of its own.
TEST(Interrupted, ACopyLeftUnderItsTemporaryNameIsNeverTakenForData) {
  fx::TSyncTrees Trees({{"a.txt", "new", T1}}, {{"a.txt", "old", T0}});
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv(
      {"FAULT_CALL=rename,renameat,renameat2", "FAULT_PATH=/.~mv", "FAULT_KILL=1"}, {"/PP"});
  const auto Killed = Trees.Run({"/PP"}, Options);
  ASSERT_EQ(Killed.ExitCode, KilledExit) << Killed.Out;
  EXPECT_TRUE(Trees.Recorded({"rename*({two}/.~mv*.tmp, {two}/a.txt*(killed)"}));
  const std::string Leftover = CopyLeftoverIn(Trees.HostTwo());
  ASSERT_NE(Leftover, "");
  EXPECT_EQ(fx::ReadFile(Trees.HostTwo() + "/" + Leftover), "new");

  // A simulation neither shows it nor removes it.
  const TTextLines Copy = {"a.txt: Copying file to Directory 2... done."};
  const auto Simulated = fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/PP", "/X"});
  EXPECT_EQ(Simulated.Out, Output(Trees, {"/PP", "/X"}, 1, 1, Copy, 0));
  EXPECT_EQ(Simulated.ExitCode, 0);
  EXPECT_EQ(fx::ReadFile(Trees.HostTwo() + "/" + Leftover), "new");

  // A real run removes it, its process being gone, and copies nothing of it.
  const auto Run = fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/PP"});
  EXPECT_EQ(Run.Out, Output(Trees, {"/PP"}, 1, 1, Copy, 1));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Trees.One(), (TTree{{"a.txt", "new", T1, "0x0"}}));
  EXPECT_EQ(Trees.Two(), (TTree{{"a.txt", "new", T1, "0x0"}}));
}

// A second run, in a process namespace of its own, lists the slave while a
// first one holds its copy there under the temporary name: the copy is left
// to the first run, which puts it in place. The second run took the number
// of a process it could not see for one that had ended, and removed the
// copy, so that the first run failed.
TEST(Interrupted, ARunInAnotherProcessNamespaceLeavesALiveCopyAlone) {
  if (!fx::RunningAsRoot() ||
      fx::RunProcess("/usr/bin/unshare", {"--pid", "--fork", "true"}, {}).ExitCode != 0) {
    GTEST_SKIP() << "no process namespace of its own can be made here";
  }
  fx::TSyncTrees Trees({{"a.txt", "new", T1}}, {{"a.txt", "old", T0}});
  const std::string PauseFile = Trees.Root() + "/pause";
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv(
      {"FAULT_CALL=renameat", "FAULT_PATH={two}/.~mv", "FAULT_PAUSE=" + PauseFile}, {"/MS"});
  auto First = Trees.Start({"/MS"}, Options);
  ASSERT_TRUE(fx::Held(PauseFile, First));
  const std::string Copy = CopyLeftoverIn(Trees.HostTwo());
  ASSERT_NE(Copy, "");

  fx::MakeDirs(Trees.Root() + "/three");
  fx::TRunOptions Apart;
  Apart.Binary = "/usr/bin/unshare";
  const auto Second = fx::RunMorvel(
      {"--pid", "--fork", MORVEL_BINARY, Trees.Root() + "/three", Trees.HostTwo(), "/PP"}, Apart);
  EXPECT_EQ(Second.ExitCode, 0) << Second.Out << Second.Err;
  EXPECT_EQ(fx::ReadFile(Trees.Root() + "/three/a.txt"), "old");
  EXPECT_TRUE(fx::Exists(Trees.HostTwo() + "/" + Copy)) << "the live copy was removed";

  fx::RemoveTree(PauseFile);
  const auto Run = First.get();
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  EXPECT_TRUE(Trees.Recorded({"paused {root}/pause"}));
  EXPECT_EQ(Trees.Two(), (TTree{{"a.txt", "new", T1, "0x0"}}));
}

// ---- Kills at many points of a run ----

// A small pair of trees that makes each kind of change: copies both ways
// over older files, new files and directories, orphans, and letter-case
// corrections of a file and a directory. The two "case" files have equal
// sizes and times, so no mode copies one over the other: both versions must
// survive every kill.
const TTree KillOne = {{"a.txt", "a-one", T1},     {"b.txt", "b-one", T0},
                       {"Case.txt", "case-1", T0}, {"d1/"},
                       {"d1/x.txt", "x", T0},      {"Dir/"},
                       {"Dir/in.txt", "in", T0},   {"new1.txt", "n1", T0}};
const TTree KillTwo = {{"a.txt", "a-two", T0},     {"b.txt", "b-two-newer", T1},
                       {"CASE.TXT", "case-2", T0}, {"DIR/"},
                       {"DIR/in.txt", "in", T0},   {"od/"},
                       {"od/y.txt", "y", T0},      {"orphan.txt", "o", T0}};

// The same without the directory whose letter case differs, for a slave on
// the FUSE FAT driver, which never renames a directory.
TTree WithoutDirectoryCase(TTree Tree) {
  for (auto& Node : Tree) {
    if (Node.Path.rfind("DIR/", 0) == 0) {
      Node.Path.replace(0, 3, "Dir");
    }
  }
  return Tree;
}

std::string Folded(std::string Path) {
  for (char& C : Path) {
    if (C >= 'a' && C <= 'z') {
      C = static_cast<char>(C - 'a' + 'A');
    }
  }
  return Path;
}

// Every name either tree had, and every version each file had in either tree.
struct TOrigins {
  std::set<std::string> Names;
  std::map<std::string, std::set<std::string>> Versions; // by folded path
};

TOrigins Origins(const TTree& One, const TTree& Two) {
  TOrigins Result;
  for (const TTree* Tree : {&One, &Two}) {
    for (const auto& Node : *Tree) {
      Result.Names.insert(Node.Path);
      if (Node.Path.back() != '/') {
        Result.Versions[Folded(Node.Path)].insert(Node.Contents);
      }
    }
  }
  return Result;
}

// Whether the name at the end of Path is one a correction gives an entry
// between its two renames.
bool IsCorrectionLeftover(const std::string& Path) {
  const std::string Entry = Path.back() == '/' ? Path.substr(0, Path.size() - 1) : Path;
  const std::string Name = Entry.substr(Entry.rfind('/') + 1);
  return Name.rfind("MV", 0) == 0 && Name.find(".$$$") != std::string::npos;
}

// Whether Path is, or lies below, such an entry.
bool InCorrectionLeftover(const std::string& Path) {
  for (std::size_t End = Path.find('/'); End != std::string::npos; End = Path.find('/', End + 1)) {
    if (IsCorrectionLeftover(Path.substr(0, End))) {
      return true;
    }
  }
  return IsCorrectionLeftover(Path);
}

// The directory part of Path, up to its last slash.
std::string ParentOf(const std::string& Path) {
  const std::string Entry = Path.back() == '/' ? Path.substr(0, Path.size() - 1) : Path;
  const std::size_t Slash = Entry.rfind('/');
  return Slash == std::string::npos ? std::string() : Entry.substr(0, Slash + 1);
}

// Whether Path is an empty file beside the note of a rename: the file that
// holds the new name while the rename is made, which no listing shows.
bool HoldsAName(const TTree& Tree, const fx::TNode& Node) {
  if (Node.Path.back() == '/' || !Node.Contents.empty()) {
    return false;
  }
  return std::any_of(Tree.begin(), Tree.end(), [&](const fx::TNode& Other) {
    const std::string Name = Other.Path.substr(Other.Path.rfind('/') + 1);
    return ParentOf(Other.Path) == ParentOf(Node.Path) && IsCopyLeftover(Name) &&
           Name.ends_with(".ren");
  });
}

// Every file holds one of its own versions; with Settled, every name is one
// that a tree had (nothing a run makes for itself is left).
void CheckTree(const TTree& Tree, const TOrigins& Known, bool Settled, const std::string& Which) {
  for (const auto& Node : Tree) {
    const bool Leftover = IsCopyLeftover(Node.Path.substr(Node.Path.rfind('/') + 1)) ||
                          InCorrectionLeftover(Node.Path) || HoldsAName(Tree, Node);
    if (Settled || !Leftover) {
      EXPECT_TRUE(Known.Names.contains(Node.Path)) << Which << ": " << Node.Path;
    }
    if (Node.Path.back() == '/' || Leftover) {
      continue;
    }
    const auto Versions = Known.Versions.find(Folded(Node.Path));
    ASSERT_NE(Versions, Known.Versions.end()) << Which << ": " << Node.Path;
    EXPECT_TRUE(Versions->second.contains(Node.Contents))
        << Which << ": " << Node.Path << " holds " << Node.Contents;
  }
}

std::string CaseVersion(const TTree& Tree) {
  for (const auto& Node : Tree) {
    if (Folded(Node.Path) == "CASE.TXT") {
      return Node.Contents;
    }
  }
  return {};
}

// The host path of Name in HostDir.
std::string Under(const std::string& HostDir, const std::string& Name) {
  std::string Path = HostDir;
  Path += '/';
  Path += Name;
  return Path;
}

// Where the trees of the kills lie: both in the test directory, or the slave
// on a file system mounted for the test, which the kills share.
struct TKillPlace {
  const char* Name;
  std::optional<fx::TFileSystem> Slave;
};

void PrintTo(const TKillPlace& Place, std::ostream* Out) {
  *Out << Place.Name;
}

class TKillTrees {
public:
  explicit TKillTrees(const TKillPlace& Place) : Trees({}, {}) {
    if (Place.Slave) {
      fx::MakeDirs(Trees.Root() + "/work");
      Mount.emplace(*Place.Slave, Trees.HostTwo(), Trees.Root() + "/work");
    }
    const bool NoDirectoryRenames = Mount && Mount->Driver() == "fusefat";
    One = KillOne;
    Two = NoDirectoryRenames ? WithoutDirectoryCase(KillTwo) : KillTwo;
    Known = Origins(One, Two);
  }
  bool Made() const { return !Mount || Mount->Made(); }
  std::string Why() const { return Mount ? Mount->Why() : std::string(); }

  // Both trees as they start, and no record of earlier runs.
  fx::TSyncTrees& Fresh() {
    for (const std::string& Root : {Trees.HostOne(), Trees.HostTwo()}) {
      for (const auto& Name : fx::EntryNames(Root)) {
        fx::RemoveTree(Under(Root, Name));
      }
    }
    std::filesystem::remove(Trees.Root() + "/faults.log");
    fx::WriteTree(Trees.HostOne(), One);
    fx::WriteTree(Trees.HostTwo(), Two);
    return Trees;
  }

  TTree One;
  TTree Two;
  TOrigins Known;

private:
  fx::TSyncTrees Trees;
  std::optional<fx::TScratchMount> Mount;
};

struct TKillTally {
  int Tried = 0;
  int Killed = 0;      // the kill came before the run's end
  int Corrections = 0; // a correction was left half-way, and the next run finished it
};

// One kill, and what must hold after it.
void KillOnce(TKillTrees& Place, const TSwitches& Switches, const std::vector<std::string>& Fault,
              unsigned DelayMicroseconds, TKillTally& Tally) {
  fx::TSyncTrees& Trees = Place.Fresh();
  fx::TRunOptions Options;
  if (!Fault.empty()) {
    Options.Env = Trees.FaultRunEnv(Fault, Switches);
  }
  Options.KillAfterMicroseconds = DelayMicroseconds;
  const auto Run = Trees.Run(Switches, Options);
  ++Tally.Tried;
  if (!Fault.empty()) {
    ASSERT_EQ(Run.ExitCode, KilledExit) << Run.Out;
    ASSERT_TRUE(Trees.Recorded({"*(killed)"}));
  } else {
    ASSERT_TRUE(Run.ExitCode == KilledExit || Run.ExitCode == 0) << Run.ExitCode << Run.Out;
  }
  Tally.Killed += Run.ExitCode == KilledExit ? 1 : 0;
  CheckTree(Trees.One(), Place.Known, false, "directory 1 after the kill");
  CheckTree(Trees.Two(), Place.Known, false, "directory 2 after the kill");

  // The next run finishes what a correction left half-way by itself.
  const auto Next = Trees.Run(Switches);
  Tally.Corrections +=
      Next.Out.find(" left by an interrupted name correction ") != std::string::npos ? 1 : 0;
  ASSERT_EQ(Next.ExitCode, 0) << Next.Out;
  CheckTree(Trees.One(), Place.Known, true, "directory 1 after the next run");
  CheckTree(Trees.Two(), Place.Known, true, "directory 2 after the next run");
  EXPECT_EQ(CaseVersion(Trees.One()), "case-1");
  EXPECT_EQ(CaseVersion(Trees.Two()), "case-2");

  const auto Last = Trees.Run(Switches);
  EXPECT_EQ(Last.ExitCode, 0);
  EXPECT_NE(Last.Out.find("Processed a total of 0 entries.\r\n"), std::string::npos) << Last.Out;
}

// The calls through which a run changes the trees, and those of the
// listings and reads that come before.
const char* const KillCalls[] = {
    "open",    "openat",    "write",     "copy_file_range", "ioctl",    "fchmod",
    "chmod",   "fsetxattr", "lsetxattr", "fdatasync",       "link",     "linkat",
    "rename",  "renameat",  "renameat2", "unlink",          "unlinkat", "mkdir",
    "mkdirat", "rmdir",     "utimensat", "futimens"};

// How many calls of each kind an uninterrupted run makes on the trees, and
// how long it takes.
std::map<std::string, int> CallCounts(TKillTrees& Place, const TSwitches& Switches,
                                      unsigned& Microseconds) {
  fx::TSyncTrees& Trees = Place.Fresh();
  std::string Traced;
  for (const char* Call : KillCalls) {
    if (!Traced.empty()) {
      Traced += ',';
    }
    Traced += Call;
  }
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv({"FAULT_TRACE=" + Traced, "FAULT_TRACE_PATH={root}"}, Switches);
  const auto Began = std::chrono::steady_clock::now();
  const auto Run = Trees.Run(Switches, Options);
  Microseconds = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - Began)
                                           .count());
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  std::map<std::string, int> Counts;
  for (const auto& Event : Trees.FaultEvents()) {
    const std::size_t Paren = Event.find('(');
    if (Paren != std::string::npos) {
      ++Counts[Event.substr(0, Paren)];
    }
  }
  return Counts;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Instrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Instrumented = true;
#else
constexpr bool Instrumented = false;
#endif
#else
constexpr bool Instrumented = false;
#endif

class KilledRuns : public testing::TestWithParam<TKillPlace> {};

// Kills each mode's run at calls spread over each kind it makes, and after
// seeded chance delays spread over an uninterrupted run's length; a
// sanitizer build, whose runs are slower, tries fewer points.
TEST_P(KilledRuns, LeaveTreesThatTheNextRunSettles) {
  TKillTrees Place(GetParam());
  if (!Place.Made()) {
    GTEST_SKIP() << Place.Why();
  }
  const int PerCall = Instrumented ? 3 : 8;
  const int Delays = Instrumented ? 4 : 12;
  std::mt19937 Random(20231);
  TKillTally Tally;
  for (const TSwitches& Switches : {TSwitches{"/MS"}, TSwitches{"/ABS"}, TSwitches{"/PP"}}) {
    unsigned Length = 0;
    for (const auto& [Call, Count] : CallCounts(Place, Switches, Length)) {
      // At most PerCall points, spread evenly over the calls of the kind.
      const int Points = std::min(Count, PerCall);
      for (int I = 0; I < Points; ++I) {
        const int Skip = Points == 1 ? 0 : I * (Count - 1) / (Points - 1);
        SCOPED_TRACE(Switches[0] + " killed at " + Call + " #" + std::to_string(Skip));
        KillOnce(Place, Switches,
                 {"FAULT_CALL=" + Call, "FAULT_PATH={root}", "FAULT_SKIP=" + std::to_string(Skip),
                  "FAULT_KILL=1"},
                 0, Tally);
      }
    }
    std::uniform_int_distribution<unsigned> Delay(200, std::max(Length, 15000U));
    for (int I = 0; I < Delays; ++I) {
      const unsigned Microseconds = Delay(Random);
      SCOPED_TRACE(Switches[0] + " killed after " + std::to_string(Microseconds) + " us");
      KillOnce(Place, Switches, {}, Microseconds, Tally);
    }
  }
  std::printf("%s: kills tried %d, of which ended the run early %d, corrections finished %d\n",
              GetParam().Name, Tally.Tried, Tally.Killed, Tally.Corrections);
}

std::string PlaceName(const testing::TestParamInfo<TKillPlace>& Info) {
  return Info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Interrupted, KilledRuns,
                         testing::Values(TKillPlace{"TestDirectory", std::nullopt},
                                         TKillPlace{"FAT32fusefat", fx::TFileSystem::FatFuse},
                                         TKillPlace{"exFATexfatfuse", fx::TFileSystem::Exfat},
                                         TKillPlace{"NTFSntfs3g", fx::TFileSystem::Ntfs}),
                         PlaceName);

// The library's kill setting: the call it kills in place of is never made,
// and a setting it cannot act on is refused.
TEST(Interrupted, TheFaultLibraryKillsInPlaceOfTheCall) {
  fx::TSyncTrees Trees({{"d/"}}, {});
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv({"FAULT_CALL=mkdirat", "FAULT_KILL=1"}, {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.ExitCode, KilledExit);
  EXPECT_TRUE(Trees.Recorded({"mkdirat({two}/d*) (killed)"}));
  EXPECT_EQ(Trees.Two(), TTree{});

  for (const auto& Settings : std::vector<std::vector<std::string>>{
           {"FAULT_CALL=mkdir", "FAULT_KILL=2"},
           {"FAULT_KILL=1"},
           {"FAULT_CALL=mkdir", "FAULT_KILL=1", "FAULT_ERRNO=EIO"}}) {
    Options.Env = Trees.FaultRunEnv(Settings, {"/MS"});
    const auto Refused = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Refused.ExitCode, fx::FaultSettingRefused) << Settings.back();
    EXPECT_EQ(Refused.Err.rfind("faultshim: ", 0), 0U) << Refused.Err;
  }
}

} // namespace
