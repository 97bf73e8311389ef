// Runs that copy many new files to a network share, where helpers put the
// new files in place ahead of their turn: a run that stops at an error or is
// ended by a signal leaves the trees and the output of copies made one after
// the other up to that point, and a run killed on the way leaves whole files
// only, which the next run settles.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using fx::T0;
using fx::TTextLines;
using fx::TTree;

constexpr int Files = 40;
// The copy the runs below are stopped or held at.
constexpr int Stop = 20;

std::string FileName(int I) {
  char Name[16];
  std::snprintf(Name, sizeof Name, "f%02d", I);
  return Name;
}

TTree Sources() {
  TTree Tree;
  for (int I = 0; I < Files; ++I) {
    Tree.push_back({FileName(I), "contents of " + FileName(I), T0});
  }
  return Tree;
}

std::string CopyLine(int I) {
  return FileName(I) + ": Copying new file to Slave directory... ";
}

TTextLines CopyLines(int Count) {
  TTextLines Lines;
  for (int I = 0; I < Count; ++I) {
    Lines.push_back(CopyLine(I) + "done.");
  }
  return Lines;
}

// The names in a directory of the share, but for the files that the FUSE
// library keeps under hidden names while they are open after their removal,
// and (unless WithTemporaries) the temporaries a run ended on the way
// leaves.
std::vector<std::string> Names(const std::string& HostDir, bool WithTemporaries = false) {
  std::vector<std::string> Kept;
  for (const std::string& Name : fx::EntryNames(HostDir)) {
    if (!fx::IsFuseHidden(Name) && (WithTemporaries || Name.rfind(".~", 0) != 0)) {
      Kept.push_back(Name);
    }
  }
  return Kept;
}

// Waits, a few seconds at most, until the FUSE library has removed the
// hidden names of the files a killed run held open: the kernel tells it of
// their closing only after the run has ended, and a run that lists the
// directory before then finds them, slave-only, and fails to delete them.
void AwaitHiddenNamesGone(const std::string& HostDir) {
  for (int Wait = 0; Wait < 500; ++Wait) {
    const std::vector<std::string> All = fx::EntryNames(HostDir);
    if (std::none_of(All.begin(), All.end(), fx::IsFuseHidden)) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> FirstNames(int Count) {
  std::vector<std::string> Out;
  Out.reserve(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    Out.push_back(FileName(I));
  }
  return Out;
}

// Directory 2 on a share mounted with sshfs, for the life of the object.
struct TOnShare {
  fx::TSyncTrees Trees{Sources(), {}};
  std::optional<fx::TScratchMount> Share;
  TOnShare() {
    fx::MakeDirs(Trees.Root() + "/work");
    Share.emplace(fx::TFileSystem::Sshfs, Trees.HostTwo(), Trees.Root() + "/work");
  }
};

#define MOUNT_OR_SKIP(On)                                                                          \
  if (!(On).Share->Made()) {                                                                       \
    GTEST_SKIP() << (On).Share->Why();                                                             \
  }

// The attribute write of the source of f20, in the program's thread's turn
// of that copy, once the copy is in place: an error there stops the run
// where the copies before it and f20 itself are made, and no file after it.
TEST(PlacedAhead, ARunStoppedByAnErrorLeavesOnlyTheCopiesUpToIt) {
  TOnShare On;
  MOUNT_OR_SKIP(On);
  fx::TRunOptions Options;
  Options.Env = On.Trees.FaultRunEnv(
      {"FAULT_CALL=fsetxattr", "FAULT_PATH={one}/" + FileName(Stop), "FAULT_ERRNO=EIO"}, {"/MS"});
  const auto Run = On.Trees.Run({"/MS"}, Options);
  TTextLines Pass = CopyLines(Stop);
  Pass.push_back(CopyLine(Stop));
  Pass.push_back(On.Trees.Fill("Error: Could not change file attributes: {D1}\\f20", {"/MS"}));
  Pass.push_back(fx::SystemMessageLine(EIO));
  EXPECT_EQ(Run.Out, On.Trees.Expected({"/MS"}, {Pass}, std::nullopt));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_TRUE(On.Trees.Recorded({"fsetxattr({one}/f20*(injected)"}));
  EXPECT_EQ(Names(On.Trees.HostTwo(), true), FirstNames(Stop + 1));
  const TTree Two = On.Trees.Two();
  for (std::size_t I = 0; I <= Stop && I < Two.size(); ++I) {
    EXPECT_EQ(Two[I].Contents, "contents of " + FileName(static_cast<int>(I)));
  }
}

// A run held in its turn of f20, once that copy is in place: the helpers
// have put files after it in place already; an end signal then withdraws
// them, and the run leaves what the copies up to f20 left.
TEST(PlacedAhead, AnEndSignalWithdrawsTheFilesPutInPlaceAhead) {
  for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(Signal);
    TOnShare On;
    MOUNT_OR_SKIP(On);
    const std::string PauseFile = On.Trees.Root() + "/pause";
    fx::TRunOptions Options;
    Options.Env = On.Trees.FaultRunEnv(
        {"FAULT_CALL=fsetxattr", "FAULT_PATH={one}/" + FileName(Stop), "FAULT_PAUSE=" + PauseFile},
        {"/MS"});
    auto Started = On.Trees.Start({"/MS"}, Options);
    ASSERT_TRUE(fx::Held(PauseFile, Started));
    if (!fx::HeldToOneCore()) {
      // Copied one after the other, f00 .. f20 would be all there is.
      for (int Wait = 0; Wait < 200 && Names(On.Trees.HostTwo()).size() <= Stop + 1; ++Wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_GT(Names(On.Trees.HostTwo()).size(), static_cast<std::size_t>(Stop + 1));
    }
    const long Pid = std::stol(fx::ReadFile(PauseFile));
    ASSERT_EQ(kill(static_cast<pid_t>(Pid), Signal), 0) << errno;
    const auto Run = Started.get();
    fx::RemoveTree(PauseFile);
    EXPECT_EQ(Run.ExitCode, 128 + Signal);
    const std::string Full = On.Trees.Expected({"/MS"}, {CopyLines(Files), {}}, Files);
    EXPECT_EQ(Run.Out, Full.substr(0, Full.find(CopyLine(Stop)) + CopyLine(Stop).size()));
    // Copies not yet put in place may be left under temporary names, as an
    // end in the middle of a copy leaves its own; the next run removes them.
    EXPECT_EQ(Names(On.Trees.HostTwo()), FirstNames(Stop + 1));
    // The next run copies the rest, and the one after finds nothing to do.
    AwaitHiddenNamesGone(On.Trees.HostTwo());
    const auto Next = On.Trees.Run({"/MS"});
    EXPECT_EQ(Next.ExitCode, 0) << Next.Out;
    EXPECT_EQ(fx::ContentsAndTimes(On.Trees.Two()), fx::ContentsAndTimes(On.Trees.One()));
    EXPECT_EQ(Names(On.Trees.HostTwo(), true), FirstNames(Files));
    const auto Again = On.Trees.Run({"/MS"});
    EXPECT_EQ(Again.Out, On.Trees.Expected({"/MS"}, {{}, {}}, 0));
  }
}

// A source changed after its copy was put in place ahead: in its turn that
// copy goes, and the source is copied as it is then, as in any turn.
TEST(PlacedAhead, ACopyOfASourceChangedSinceIsMadeAnewInItsTurn) {
  if (fx::HeldToOneCore()) {
    GTEST_SKIP() << fx::OneCoreNoHelpers;
  }
  TOnShare On;
  MOUNT_OR_SKIP(On);
  const std::string PauseFile = On.Trees.Root() + "/pause";
  fx::TRunOptions Options;
  Options.Env =
      On.Trees.FaultRunEnv({"FAULT_CALL=fsetxattr", "FAULT_PATH={one}/" + FileName(Stop - 1),
                            "FAULT_PAUSE=" + PauseFile},
                           {"/MS"});
  auto Started = On.Trees.Start({"/MS"}, Options);
  ASSERT_TRUE(fx::Held(PauseFile, Started));
  const std::string Placed = On.Trees.HostTwo() + "/" + FileName(Stop);
  for (int Wait = 0; Wait < 200 && !fx::Exists(Placed); ++Wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fx::Exists(Placed));
  fx::WriteTree(On.Trees.HostOne(), {{FileName(Stop), "new and longer contents", fx::T1}});
  fx::RemoveTree(PauseFile);
  const auto Run = Started.get();
  EXPECT_EQ(Run.Out, On.Trees.Expected({"/MS"}, {CopyLines(Files), {}}, Files));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(fx::ReadFile(Placed), "new and longer contents");
  EXPECT_EQ(fx::ContentsAndTimes(On.Trees.Two()), fx::ContentsAndTimes(On.Trees.One()));
  EXPECT_EQ(Names(On.Trees.HostTwo(), true), FirstNames(Files));
}

// A run killed at calls spread over the helpers' placing and the turns:
// the share holds whole copies only, and the next run settles the rest.
TEST(PlacedAhead, ARunKilledMeanwhileLeavesWholeFilesOnly) {
  const std::pair<const char*, int> Points[] = {
      {"linkat", 3},    {"linkat", 25},   {"renameat2", 3}, {"renameat2", 25},
      {"unlinkat", 10}, {"fsetxattr", 9}, {"fsetxattr", 41}};
  int Killed = 0;
  for (const auto& [Call, Skip] : Points) {
    SCOPED_TRACE(std::string("killed at ") + Call + " #" + std::to_string(Skip));
    TOnShare On;
    MOUNT_OR_SKIP(On);
    fx::TRunOptions Options;
    Options.Env = On.Trees.FaultRunEnv({std::string("FAULT_CALL=") + Call, "FAULT_PATH={root}",
                                        "FAULT_SKIP=" + std::to_string(Skip), "FAULT_KILL=1"},
                                       {"/MS"});
    const auto Run = On.Trees.Run({"/MS"}, Options);
    if (Run.ExitCode == 128 + SIGKILL) {
      ++Killed;
    }
    for (const std::string& Name : Names(On.Trees.HostTwo())) {
      EXPECT_EQ(fx::ReadFile(On.Trees.HostTwo() + "/" + Name), "contents of " + Name);
    }
    AwaitHiddenNamesGone(On.Trees.HostTwo());
    const auto Settle = On.Trees.Run({"/MS"});
    EXPECT_EQ(Settle.ExitCode, 0) << Settle.Out;
    EXPECT_EQ(Names(On.Trees.HostTwo(), true), FirstNames(Files));
    EXPECT_EQ(fx::ContentsAndTimes(On.Trees.Two()), fx::ContentsAndTimes(On.Trees.One()));
    const auto Again = On.Trees.Run({"/MS"});
    EXPECT_EQ(Again.Out, On.Trees.Expected({"/MS"}, {{}, {}}, 0));
  }
  // Most points are reached: the kill is shown to have fired.
  EXPECT_GE(Killed, 4);
  RecordProperty("kills", Killed);
}

} // namespace
