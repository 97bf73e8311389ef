// Trees that another program changes while a run is going on. The
// fault-injection library holds the run at a chosen call while the test
// swaps a directory of the slave tree for a link to a directory outside both
// trees, or puts a file where the run is about to make one. No change may
// ever reach through the link, and no new entry may take a name that is
// already there in another letter case.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using fx::TTextLines;
using fx::TTree;

using fx::T0;
using fx::T1;

// The directory D goes, and a link to Sentinel takes its place.
void SwapForLink(const std::string& D, const std::string& Sentinel) {
  fx::RemoveTree(D);
  fx::MakeLink(Sentinel, D);
}

struct TSwap {
  std::string Name{};
  TTree One{};
  TTree Two{};                      // holds "d/", the directory that is swapped
  TTree Sentinel{};                 // what the link points to, outside both trees
  std::vector<TTextLines> Passes{}; // up to the error
};

// Each kind of change, held at the first call it makes in the directory;
// each ends with the error of a link on the way.
std::vector<TSwap> SwapCases() {
  const std::string Loop = fx::SystemMessageLine(ELOOP);
  return {
      {.Name = "new file copied into it",
       .One = {{"d/"}, {"d/a.txt", "new", T1}},
       .Two = {{"d/"}},
       .Sentinel = {{"keep.txt", "outside", T0}},
       .Passes = {{"d\\a.txt: Copying new file to Slave directory... ",
                   "Error: Could not copy file: {D1}\\d\\a.txt", Loop}}},
      {.Name = "file copied over one in it",
       .One = {{"d/"}, {"d/a.txt", "new", T1}},
       .Two = {{"d/"}, {"d/a.txt", "old", T0}},
       .Sentinel = {{"a.txt", "outside", T0}},
       .Passes = {{"d\\a.txt: Copying file to Slave directory... ",
                   "Error: Could not copy file: {D1}\\d\\a.txt", Loop}}},
      {.Name = "orphan file deleted in it",
       .One = {{"d/"}},
       .Two = {{"d/"}, {"d/o.txt", "o", T0}},
       .Sentinel = {{"o.txt", "outside", T0}},
       .Passes = {{},
                  {"d\\o.txt: Deleting file in Slave directory... ",
                   "Error: Could not delete file: {D2}\\d\\o.txt", Loop}}},
      {.Name = "directory made in it",
       .One = {{"d/"}, {"d/sub/"}},
       .Two = {{"d/"}},
       .Sentinel = {{"keep.txt", "outside", T0}},
       .Passes = {{"d\\sub: Creating directory in Slave directory... ",
                   "Error: Could not create directory: {D2}\\d\\sub", Loop}}},
      {.Name = "orphan directory removed in it",
       .One = {{"d/"}},
       .Two = {{"d/"}, {"d/e/"}},
       .Sentinel = {{"e/"}, {"keep.txt", "outside", T0}},
       .Passes = {{},
                  {"d\\e: Removing directory in Slave directory... ",
                   "Error: Could not remove directory: {D2}\\d\\e", Loop}}},
      {.Name = "letter case corrected in it",
       .One = {{"d/"}, {"d/Name.txt", "n", T0}},
       .Two = {{"d/"}, {"d/NAME.TXT", "n", T0}},
       .Sentinel = {{"NAME.TXT", "outside", T0}},
       .Passes = {{"d\\Name.txt: Renaming file in Slave directory... ",
                   "Error: Could not rename file: {D2}\\d\\NAME.TXT", Loop}}},
  };
}

// Runs Case's trees, held at the first call of its change in the slave's
// "d" while Change changes "d". The run ends with Case's error, and changes
// nothing in the master nor in what "d" shows once Change is made.
void RunWhileDChanges(fx::TSyncTrees& Trees, const TSwap& Case,
                      const std::function<void()>& Change) {
  const std::string PauseFile = Trees.Root() + "/pause";
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv({"FAULT_CALL=lstat,openat2", "FAULT_PATH={two}/d",
                                   "FAULT_MAIN_THREAD=1", "FAULT_PAUSE=" + PauseFile},
                                  {"/MS"});
  auto Run = Trees.Start({"/MS"}, Options);
  ASSERT_TRUE(fx::Held(PauseFile, Run));
  Change();
  const TTree Shown = fx::ReadTree(Trees.HostTwo() + "/d");
  fx::RemoveTree(PauseFile);
  const fx::TRunResult Result = Run.get();
  EXPECT_EQ(Result.Out, Trees.Expected({"/MS"}, Case.Passes, std::nullopt));
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(Result.ExitCode, 1);
  EXPECT_EQ(fx::ReadTree(Trees.HostTwo() + "/d"), Shown);
  EXPECT_EQ(Trees.One(), Case.One);
  EXPECT_TRUE(Trees.Recorded({"paused {root}/pause"}));
}

TEST(MidRun, NoChangeReachesThroughADirectorySwappedForALink) {
  for (const TSwap& Case : SwapCases()) {
    SCOPED_TRACE(Case.Name);
    fx::TSyncTrees Trees(Case.One, Case.Two);
    const std::string Sentinel = Trees.Root() + "/sentinel";
    fx::MakeDirs(Sentinel);
    fx::WriteTree(Sentinel, Case.Sentinel);
    const TTree SentinelBefore = fx::ReadTree(Sentinel);
    RunWhileDChanges(Trees, Case, [&] { SwapForLink(Trees.HostTwo() + "/d", Sentinel); });
    EXPECT_EQ(fx::ReadTree(Sentinel), SentinelBefore);
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo()), std::vector<std::string>{"d"});
    EXPECT_TRUE(fx::IsLink(Trees.HostTwo() + "/d"));
  }
}

// A file system mounted over the slave's "d" after the scan, or a directory
// outside both trees mounted there a second time: the scan saw "d" on the
// tree's own mount, so a change in it now would go outside the tree, and is
// refused as a link on the way is. What the mount shows stays as it was,
// and so does "d" beneath it. Before, the run's changes went into the
// mount.
TEST(MidRun, NoChangeReachesIntoAMountPutOverADirectoryAfterTheScan) {
  {
    const fx::TTempDir Probe;
    fx::MakeDirs(Probe / "d");
    const fx::TScratchMount Tmpfs(fx::TFileSystem::Tmpfs, Probe / "d", Probe.Path());
    const fx::TBindMount Again(Probe / "d", Probe / "d");
    if (!Tmpfs.Made() || !Again.Made()) {
      GTEST_SKIP() << Tmpfs.Why() << Again.Why();
    }
  }
  for (const bool Again : {false, true}) {
    for (const TSwap& Case : SwapCases()) {
      SCOPED_TRACE(Case.Name + (Again ? ", a directory mounted again" : ", a tmpfs"));
      fx::TSyncTrees Trees(Case.One, Case.Two);
      const std::string D = Trees.HostTwo() + "/d";
      const std::string Outside = Trees.Root() + "/outside";
      fx::MakeDirs(Outside);
      // Undone before the trees go.
      std::optional<fx::TBindMount> Bind;
      std::optional<fx::TScratchMount> Tmpfs;
      RunWhileDChanges(Trees, Case, [&] {
        if (Again) {
          fx::WriteTree(Outside, Case.Sentinel);
          Bind.emplace(Outside, D);
        } else {
          Tmpfs.emplace(fx::TFileSystem::Tmpfs, D, Outside);
          fx::WriteTree(D, Case.Sentinel);
        }
      });
      Bind.reset();
      Tmpfs.reset();
      EXPECT_EQ(Trees.Two(), Case.Two);
    }
  }
}

// The swap made at every call that a run makes in the slave directory, one
// run each, until a run no longer reaches the call: copies over a file and
// their attribute writes, orphans deleted, new entries made. Wherever it
// falls, nothing outside the trees changes and the run ends with 0 or with
// an error, never otherwise.
TEST(MidRun, ASwapAtAnyCallLeavesTheOutsideAlone) {
  const struct {
    const char* What;
    std::string Mode;
    TTree One;
    TTree Two;
  } Cases[] = {
      {"copy over a file",
       "/MS",
       {{"d/"}, {"d/a.txt", "new contents", T1, "0x21"}},
       {{"d/"}, {"d/a.txt", "old", T0}}},
      {"orphans deleted",
       "/MS",
       {{"d/"}},
       {{"d/"}, {"d/o.txt", "o", T0}, {"d/e/"}, {"d/e/f.txt", "f", T0}}},
      {"new entries made", "/PP", {{"d/"}, {"d/n.txt", "n", T0}, {"d/sub/"}}, {{"d/"}}},
  };
  const TTree SentinelTree = {{"a.txt", "outside", T0},   {"e/"},
                              {"e/f.txt", "outside", T0}, {"n.txt", "outside", T0},
                              {"o.txt", "outside", T0},   {"sub/"}};
  int HeldRuns = 0;
  for (const auto& Case : Cases) {
    if (!fx::TreesCanBeMade(Case.What, {Case.One, Case.Two})) {
      continue;
    }
    int HeldHere = 0;
    for (int Skip = 0; Skip < 100; ++Skip) {
      SCOPED_TRACE(std::string(Case.What) + ", held at call " + std::to_string(Skip));
      fx::TSyncTrees Trees(Case.One, Case.Two);
      const std::string Sentinel = Trees.Root() + "/sentinel";
      const std::string PauseFile = Trees.Root() + "/pause";
      fx::MakeDirs(Sentinel);
      fx::WriteTree(Sentinel, SentinelTree);
      const TTree SentinelBefore = fx::ReadTree(Sentinel);
      fx::TRunOptions Options;
      Options.Env = Trees.FaultRunEnv(
          {"FAULT_CALL=lstat,fstatat,openat,openat2,read,write,ioctl,copy_file_range,fchmod,"
           "fsetxattr,fdatasync,linkat,renameat,renameat2,unlinkat,mkdirat",
           "FAULT_PATH={two}/d", "FAULT_SKIP=" + std::to_string(Skip), "FAULT_PAUSE=" + PauseFile},
          {Case.Mode});
      auto Run = Trees.Start({Case.Mode}, Options);
      if (!fx::Held(PauseFile, Run)) {
        const fx::TRunResult Result = Run.get();
        EXPECT_EQ(Result.ExitCode, 0) << Result.Out << Result.Err;
        break;
      }
      ++HeldHere;
      SwapForLink(Trees.HostTwo() + "/d", Sentinel);
      fx::RemoveTree(PauseFile);
      const fx::TRunResult Result = Run.get();
      EXPECT_TRUE(Result.ExitCode == 0 || Result.ExitCode == 1) << Result.Out << Result.Err;
      EXPECT_EQ(Result.Err, "");
      EXPECT_EQ(fx::ReadTree(Sentinel), SentinelBefore);
      EXPECT_EQ(Trees.One().size(), Case.One.size());
      EXPECT_EQ(fx::EntryNames(Trees.HostTwo()), std::vector<std::string>{"d"});
      EXPECT_TRUE(fx::IsLink(Trees.HostTwo() + "/d"));
    }
    // Each of these runs makes a good many calls in the slave directory.
    EXPECT_GE(HeldHere, 3) << Case.What;
    HeldRuns += HeldHere;
  }
  RecordProperty("swaps_survived", HeldRuns);
}

// The names of Count files: f00.txt, f01.txt and on.
std::vector<std::string> FileNames(int Count) {
  std::vector<std::string> Names(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "f%02d.txt", I);
    Names[static_cast<std::size_t>(I)] = Name;
  }
  return Names;
}

// A tree of the directory "d" holding files of those names.
TTree FilesIn(const std::vector<std::string>& Names, const std::string& Text, std::time_t Time) {
  TTree Tree = {{"d/"}};
  for (const std::string& Name : Names) {
    Tree.push_back({"d/" + Name, Text, Time});
  }
  return Tree;
}

// The run held at the first change in the slave's "d" while the test changes
// the master's: the runs of the cases of a copy read from "d". The program's
// own thread is held: a helper preparing a copy meanwhile must not let the
// run go on past the change.
struct TCopyFromD {
  const char* What;
  int Files; // 20: enough for the copies to be made ready ahead
  bool Over; // over older files of the slave, else new ones
};
constexpr TCopyFromD CopiesFromD[] = {
    {"a new file, copied in its turn", 1, false},
    {"a file over an older one", 1, true},
    {"new files made ready ahead", 20, false},
};

// Starts the run of Case, holds it, has Change change the master's "d", and
// checks that the run ends with Error (the system message line) at the
// first copy, changing nothing in the slave. Options may bound the run.
void CopyFromChangedD(const TCopyFromD& Case, const std::function<void(fx::TSyncTrees&)>& Change,
                      const std::string& Error, fx::TRunOptions Options = {}) {
  SCOPED_TRACE(Case.What);
  const std::vector<std::string> Names = FileNames(Case.Files);
  const TTree Two = Case.Over ? FilesIn(Names, "old", T0) : TTree{{"d/"}};
  fx::TSyncTrees Trees(FilesIn(Names, "new", T1), Two);
  const std::string PauseFile = Trees.Root() + "/pause";
  Options.Env = Trees.FaultRunEnv({"FAULT_CALL=lstat,openat2", "FAULT_PATH={two}/d",
                                   "FAULT_MAIN_THREAD=1", "FAULT_PAUSE=" + PauseFile},
                                  {"/MS"});
  auto Run = Trees.Start({"/MS"}, Options);
  ASSERT_TRUE(fx::Held(PauseFile, Run));
  Change(Trees);
  fx::RemoveTree(PauseFile);
  const fx::TRunResult Result = Run.get();
  const std::string Action = Case.Over ? "Copying file" : "Copying new file";
  EXPECT_EQ(Result.Out, Trees.Expected({"/MS"},
                                       {{"d\\f00.txt: " + Action + " to Slave directory... ",
                                         "Error: Could not copy file: {D1}\\d\\f00.txt", Error}},
                                       std::nullopt));
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(Result.ExitCode, 1);
  EXPECT_EQ(Trees.Two(), Two);
  EXPECT_TRUE(Trees.Recorded({"paused {root}/pause"}));
}

// The master's "d" swapped for a link to a directory outside both trees after
// the scan: a copy reads its source as a change reaches its entry, so the
// link on the way refuses it, and nothing from outside reaches the slave.
// Before, the file outside was copied in, in its turn or ahead of it.
TEST(MidRun, NoCopyReadsThroughAMasterDirectorySwappedForALink) {
  for (const TCopyFromD& Case : CopiesFromD) {
    CopyFromChangedD(
        Case,
        [&](fx::TSyncTrees& Trees) {
          const std::string Sentinel = Trees.Root() + "/sentinel";
          fx::MakeDirs(Sentinel);
          for (const std::string& Name : FileNames(Case.Files)) {
            std::string Outside = Sentinel + "/";
            Outside += Name;
            fx::WriteFile(Outside, "outside");
          }
          SwapForLink(Trees.HostOne() + "/d", Sentinel);
        },
        fx::SystemMessageLine(ELOOP));
  }
}

// A source that another program replaces by a named pipe after the scan is
// no file to copy: the run neither waits on the pipe nor reads it, and ends
// with the copy's error. Before, the run waited in the open for ever; the
// run is killed should it wait that long.
TEST(MidRun, ASourceReplacedByAPipeIsNotWaitedOn) {
  fx::TRunOptions Bounded;
  Bounded.KillAfterMicroseconds = 60000000;
  for (const TCopyFromD& Case : CopiesFromD) {
    CopyFromChangedD(
        Case,
        [](fx::TSyncTrees& Trees) {
          const std::string Source = Trees.HostOne() + "/d/f00.txt";
          fx::RemoveTree(Source);
          ASSERT_TRUE(fx::MakeSpecialEntry(Source, fx::TSpecialKind::Fifo)) << fx::NoSpecialEntry;
        },
        fx::SystemMessageLine(EINVAL), Bounded);
  }
}

// A master-slave run over Trees while another program exchanges the
// directory D with Other, a link, and back, as fast as it can, until the run
// has ended; the exchanges made are added to Exchanges. The run ends with 0
// or with an error, never otherwise. False, and nothing run, where the host
// cannot exchange two entries.
bool RunWhileExchanging(fx::TSyncTrees& Trees, const std::string& D, const std::string& Other,
                        int& Exchanges) {
  if (!fx::ExchangeEntries(D, Other) || !fx::ExchangeEntries(D, Other)) {
    return false;
  }
  auto Run = Trees.Start({"/MS"});
  while (Run.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    Exchanges += fx::ExchangeEntries(D, Other) ? 1 : 0;
  }
  const fx::TRunResult Result = Run.get();
  EXPECT_TRUE(Result.ExitCode == 0 || Result.ExitCode == 1) << Result.Out;
  EXPECT_EQ(Result.Err, "");
  return true;
}

// Another program exchanges the slave directory with a link to the sentinel
// and back, as fast as it can, all through runs that copy into it and delete
// in it. Whatever each change meets, nothing outside the trees changes, and
// the real directory, wherever the exchanges leave it, holds no name that
// neither tree had.
TEST(MidRun, ADirectoryExchangedWithALinkAllThroughARunNeverLetsAChangeOut) {
  TTree One = {{"d/"}};
  TTree Two = {{"d/"}};
  TTree SentinelTree;
  std::set<std::string> Names;
  for (int I = 0; I < 40; ++I) {
    const std::string Number = std::to_string(I);
    const std::string Name = std::string("f").append(Number).append(".txt");
    One.push_back({"d/" + Name, "new", T1});
    const std::string Orphan = std::string("o").append(Number).append(".txt");
    Two.push_back({"d/" + (I % 2 == 0 ? Name : Orphan), "old", T0});
    SentinelTree.push_back({Name, "outside", T0});
    SentinelTree.push_back({Orphan, "outside", T0});
    Names.insert(Name);
    Names.insert(Orphan);
  }
  int Exchanges = 0;
  for (int Round = 0; Round < 5; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    fx::TSyncTrees Trees(One, Two);
    const std::string Sentinel = Trees.Root() + "/sentinel";
    const std::string D = Trees.HostTwo() + "/d";
    const std::string Other = Trees.Root() + "/other";
    fx::MakeDirs(Sentinel);
    fx::WriteTree(Sentinel, SentinelTree);
    const TTree SentinelBefore = fx::ReadTree(Sentinel);
    fx::MakeLink(Sentinel, Other);
    if (!RunWhileExchanging(Trees, D, Other, Exchanges)) {
      GTEST_SKIP() << fx::NoExchange;
    }
    EXPECT_EQ(fx::ReadTree(Sentinel), SentinelBefore);
    EXPECT_EQ(Trees.One().size(), One.size());
    const std::string Real = fx::IsDirectory(D) ? D : Other;
    ASSERT_TRUE(fx::IsDirectory(Real));
    for (const std::string& Name : fx::EntryNames(Real)) {
      EXPECT_EQ(Names.count(Name), 1U) << Name;
    }
  }
  RecordProperty("exchanges_survived", Exchanges);
}

// Another program exchanges the master directory with a link to a directory
// outside both trees and back, as fast as it can, all through runs that copy
// from it: in their turn and made ready ahead. Whatever each copy meets, no
// file of the slave ever holds what lies outside the trees.
TEST(MidRun, AMasterDirectoryExchangedWithALinkAllThroughARunIsNeverReadThrough) {
  const std::vector<std::string> Names = FileNames(40);
  int Exchanges = 0;
  for (int Round = 0; Round < 5; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    fx::TSyncTrees Trees(FilesIn(Names, "new", T1), {{"d/"}});
    const std::string D = Trees.HostOne() + "/d";
    const std::string Sentinel = Trees.Root() + "/sentinel";
    const std::string Other = Trees.Root() + "/other";
    fx::MakeDirs(Sentinel);
    for (const std::string& Name : Names) {
      std::string Outside = Sentinel + "/";
      Outside += Name;
      fx::WriteFile(Outside, "outside");
    }
    fx::MakeLink(Sentinel, Other);
    if (!RunWhileExchanging(Trees, D, Other, Exchanges)) {
      GTEST_SKIP() << fx::NoExchange;
    }
    for (const auto& Node : Trees.Two()) {
      EXPECT_NE(Node.Contents, "outside") << Node.Path;
    }
  }
  RecordProperty("exchanges_survived", Exchanges);
}

// A master-slave run over Trees, held at the call that the FAULT_ settings
// Fault choose, while another program moves the slave's "d" to Moved and
// makes Dir (below the slave) anew; the run's result once it has ended.
fx::TRunResult RunWhileDMoves(fx::TSyncTrees& Trees, std::vector<std::string> Fault,
                              const std::string& Moved, const std::string& Dir) {
  const std::string PauseFile = Trees.Root() + "/pause";
  Fault.push_back("FAULT_PAUSE=" + PauseFile);
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv(Fault, {"/MS"});
  auto Run = Trees.Start({"/MS"}, Options);
  if (fx::Held(PauseFile, Run)) {
    EXPECT_EQ(std::rename((Trees.HostTwo() + "/d").c_str(), Moved.c_str()), 0);
    fx::MakeDirs(Trees.HostTwo() + "/" + Dir);
    fx::RemoveTree(PauseFile);
  }
  return Run.get();
}

// A relative host path as the program shows it.
std::string Backslashed(std::string Path) {
  std::replace(Path.begin(), Path.end(), '/', '\\');
  return Path;
}

// Another program moves a slave directory out of both trees while the run is
// copying into it or into one below it, and puts an empty one in its place.
// The copy under way lands where the directory went, as it was already on
// its way there; from then on nothing goes there: the next change finds the
// new directory, which does not hold that copy, and the run ends with the
// error.
TEST(MidRun, ADirectoryMovedOutOfTheTreeMeanwhileGetsNothingMore) {
  for (const std::string Dir : {"d", "d/e"}) {
    SCOPED_TRACE(Dir);
    TTree One = {{"d/"}, {"d/e/"}};
    TTree Two = One;
    for (const char* Name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"}) {
      One.push_back({Dir + "/" + Name, "new", T1});
    }
    fx::TSyncTrees Trees(One, Two);
    const std::string Moved = Trees.Root() + "/moved";
    // The slave's "d" goes, whichever directory the copies go into.
    const fx::TRunResult Result = RunWhileDMoves(
        Trees, {"FAULT_CALL=linkat", "FAULT_PATH={two}/" + Dir, "FAULT_SKIP=1"}, Moved, Dir);
    const std::string Shown = Backslashed(Dir);
    EXPECT_EQ(
        Result.Out,
        Trees.Expected({"/MS"},
                       {{Shown + "\\f1.txt: Copying new file to Slave directory... done.",
                         Shown + "\\f2.txt: Copying new file to Slave directory... ",
                         "Error: Could not change file attributes: {D2}\\" + Shown + "\\f2.txt",
                         fx::SystemMessageLine(ENOENT)}},
                       std::nullopt));
    EXPECT_EQ(Result.ExitCode, 1);
    if (Dir == "d") {
      EXPECT_EQ(fx::EntryNames(Moved), (std::vector<std::string>{"e", "f1.txt", "f2.txt"}));
    } else {
      EXPECT_EQ(fx::EntryNames(Moved + "/e"), (std::vector<std::string>{"f1.txt", "f2.txt"}));
    }
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo() + "/" + Dir), std::vector<std::string>{});
  }
}

std::vector<std::string> PathsOf(const TTree& Tree) {
  std::vector<std::string> Paths;
  for (const auto& Node : Tree) {
    Paths.push_back(Node.Path);
  }
  return Paths;
}

// Another program moves a slave directory away while the run fills a copy
// for it, and puts an empty one in its place: out of both trees, or, on a
// USB stick's exFAT (a FUSE driver, where no change notification holds the
// directories a run changes in), aside within the slave. Right before the
// copy takes its name it looks at its place once more: the directory it was
// made in is no longer the one the tree reaches, so the copy goes neither
// there nor into the new one, and the run ends with the error. Before, the
// finished copy was linked into the directory that had gone.
TEST(MidRun, ADirectoryMovedAwayWhileACopyIsFilledGetsNothing) {
  for (const bool OnStick : {false, true}) {
    for (const std::string Dir : {"d", "d/e"}) {
      SCOPED_TRACE(Dir + (OnStick ? " on exFAT" : ""));
      const TTree Two = {{"d/"}, {"d/e/"}};
      TTree One = Two;
      One.push_back({Dir + "/big.bin", std::string(std::size_t{1} << 20, 'b'), T1});
      fx::TSyncTrees Trees(One, OnStick ? TTree{} : Two);
      fx::MakeDirs(Trees.Root() + "/work");
      std::optional<fx::TScratchMount> Stick;
      if (OnStick) {
        Stick.emplace(fx::TFileSystem::Exfat, Trees.HostTwo(), Trees.Root() + "/work");
        if (!Stick->Made()) {
          GTEST_SKIP() << Stick->Why();
        }
        fx::WriteTree(Trees.HostTwo(), Two);
      }
      const std::string Moved = (OnStick ? Trees.HostTwo() : Trees.Root()) + "/moved";
      // Held once the contents are in, as the copy's times go on.
      const fx::TRunResult Result = RunWhileDMoves(
          Trees, {"FAULT_CALL=futimens", "FAULT_PATH={two}/" + Dir + "/"}, Moved, Dir);
      const std::string Shown = Backslashed(Dir);
      EXPECT_EQ(Result.Out,
                Trees.Expected({"/MS"},
                               {{Shown + "\\big.bin: Copying new file to Slave directory... ",
                                 "Error: Could not copy file: {D1}\\" + Shown + "\\big.bin",
                                 fx::SystemMessageLine(ENOENT)}},
                               std::nullopt));
      EXPECT_EQ(Result.ExitCode, 1);
      // The entries, whatever permissions exFAT shows them with.
      EXPECT_EQ(PathsOf(fx::ReadTree(Moved)), std::vector<std::string>{"e/"});
      std::vector<std::string> After = PathsOf(Dir == "d" ? TTree{{"d/"}} : Two);
      if (OnStick) {
        After.insert(After.end(), {"moved/", "moved/e/"});
      }
      EXPECT_EQ(PathsOf(Trees.Two()), After);
      EXPECT_TRUE(Trees.Recorded({"paused {root}/pause"}));
    }
  }
}

// Another program makes NEW.BIN while the run fills its copy of new.bin.
// Right before the copy takes its name it looks for the name once more, in
// any letter case: the other program's file stays alone, and the run ends
// with the error. The next run pairs the two and copies over the older.
// Before, the copy took its name beside NEW.BIN, and every later run
// stopped at the two names.
TEST(MidRun, ANameMadeInAnotherLetterCaseWhileACopyIsFilledIsNotJoined) {
  const std::string Contents(std::size_t{1} << 20, 'n');
  fx::TSyncTrees Trees({{"new.bin", Contents, T1}}, {});
  fx::TRunOptions Options;
  Options.Env =
      Trees.FaultRunEnv({"FAULT_CALL=futimens", "FAULT_PATH={two}/", "FAULT_CREATE={two}/NEW.BIN",
                         "FAULT_CREATE_MTIME=" + std::to_string(T0)},
                        {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"new.bin: Copying new file to Slave directory... ",
                                      "Error: Could not copy file: {D1}\\new.bin",
                                      fx::SystemMessageLine(EEXIST)}},
                                    std::nullopt));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Trees.Two(), (TTree{{"NEW.BIN", "late", T0}}));
  EXPECT_TRUE(Trees.Recorded({"created {two}/NEW.BIN"}));

  const auto Next = Trees.Run({"/MS"});
  EXPECT_EQ(Next.Out, Trees.Expected(
                          {"/MS"}, {{"new.bin: Copying file to Slave directory... done."}, {}}, 1));
  EXPECT_EQ(Next.ExitCode, 0);
  EXPECT_EQ(Trees.Two(), (TTree{{"NEW.BIN", Contents, T1, "0x0"}}));
}

// Another program makes NEW.TXT or NEW right after the run has made an
// entry of its own in that directory: the run sees it, and makes no second
// entry of that name beside it.
TEST(MidRun, ANameMadeMeanwhileInAnotherLetterCaseIsNotTakenAgain) {
  const std::string Exists = fx::SystemMessageLine(EEXIST);
  const struct {
    const char* What;
    TTree One;
    std::string Name; // the entry the run is to make
    std::string Made; // what the other program makes first
    TTextLines Pass;
  } Cases[] = {
      {"new file",
       {{"a.txt", "a", T0}, {"new.txt", "n", T0}},
       "new.txt",
       "NEW.TXT",
       {"a.txt: Copying new file to Slave directory... done.",
        "new.txt: Copying new file to Slave directory... ",
        "Error: Could not copy file: {D1}\\new.txt", Exists}},
      {"new directory",
       {{"a.txt", "a", T0}, {"new/"}},
       "new",
       "NEW",
       {"a.txt: Copying new file to Slave directory... done.",
        "new: Creating directory in Slave directory... ",
        "Error: Could not create directory: {D2}\\new", Exists}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees(Case.One, {});
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv({"FAULT_CALL=lstat,fstatat", "FAULT_PATH={two}/" + Case.Name,
                                     "FAULT_CREATE={two}/" + Case.Made,
                                     "FAULT_CREATE_MTIME=" + std::to_string(T1)},
                                    {"/MS"});
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, {Case.Pass}, std::nullopt));
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Trees.Two(), (TTree{{Case.Made, "late", T1}, {"a.txt", "a", T0, "0x0"}}));
    EXPECT_TRUE(Trees.Recorded({"created {two}/" + Case.Made}));
  }
}

} // namespace
