// Files that another program changes between the scan and the action on them.
// A paired target about to be overwritten and an orphan about to be deleted
// are looked at once more right before the change: one that is no longer as
// the scan found it (another size, another time, or another file under the
// same name) ends the run with the action's error line and "The file was
// changed after the scan.", exit code 1, and stays as the other program left
// it. The fault-injection library makes the other program's change at a call
// that the run makes after the scan and before that action.
//
// Also here: sizes that differ by exactly 4 GiB are different sizes.
#include "platform/platform.h"
#include "support/output.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fx::TNode;
using fx::TSwitches;
using fx::TTextLines;
using fx::TTree;

using fx::T0;
using fx::T1;

const std::string ChangedLine = fx::SystemMessageLine(plat::ErrorChangedAfterScan);

// How the other program changes the file, keeping everything else as it was.
struct TChange {
  const char* What;
  std::string Text; // what the file holds afterwards
  std::time_t Mtime;
  bool Anew; // saved as a new file under the name
};

// The changes of a file that holds Text from time Time: another size, another
// time only, and another file with the same size and time.
std::vector<TChange> ChangesOf(const std::string& Text, std::time_t Time) {
  return {{"size", Text + " and more", Time, false},
          {"time only", Text, Time + 4, false},
          {"a new file, same size and time", Text, Time, true}};
}

std::vector<std::string> ChangeSettings(const TChange& Change, const std::string& HostFile) {
  return {"FAULT_CREATE=" + HostFile, "FAULT_CREATE_TEXT=" + Change.Text,
          "FAULT_CREATE_MTIME=" + std::to_string(Change.Mtime),
          std::string("FAULT_CREATE_ANEW=") + (Change.Anew ? "1" : "0")};
}

struct TCopyCase {
  const char* Name;
  TSwitches Switches;
  TNode One; // a.txt of each tree
  TNode Two;
  bool Back;          // the copy goes from directory 2 to directory 1
  const char* Action; // the progress line
};

// The copy's source is opened after the scan and before the copy replaces
// its target: the other program saves the target then.
TEST(LateChanges, ChangedTargetIsNotOverwritten) {
  const TCopyCase Cases[] = {
      {"master-slave",
       {"/MS"},
       {"a.txt", "new", T1},
       {"a.txt", "old", T0},
       false,
       "a.txt: Copying file to Slave directory... "},
      {"absolute, older over newer",
       {"/ABS"},
       {"a.txt", "old", T0},
       {"a.txt", "new", T1},
       false,
       "a.txt: Copying older file to Slave directory... "},
      {"peer-peer",
       {},
       {"a.txt", "new", T1},
       {"a.txt", "old", T0},
       false,
       "a.txt: Copying file to Directory 2... "},
      {"peer-peer, copied back",
       {},
       {"a.txt", "old", T0},
       {"a.txt", "new", T1},
       true,
       "a.txt: Copying file back to Directory 1... "},
  };
  for (const auto& Case : Cases) {
    const TNode& Target = Case.Back ? Case.One : Case.Two;
    for (const auto& Change : ChangesOf(Target.Contents, Target.Mtime)) {
      SCOPED_TRACE(std::string(Case.Name) + ", " + Change.What);
      fx::TSyncTrees Trees({Case.One}, {Case.Two});
      const std::string SourceTree = Case.Back ? "{two}" : "{one}";
      const std::string TargetTree = Case.Back ? "{one}" : "{two}";
      std::vector<std::string> Fault = {"FAULT_CALL=open,openat",
                                        "FAULT_PATH=" + SourceTree + "/a.txt"};
      for (const auto& Setting : ChangeSettings(Change, TargetTree + "/a.txt")) {
        Fault.push_back(Setting);
      }
      fx::TRunOptions Options;
      Options.Env = Trees.FaultRunEnv(Fault, Case.Switches);
      const auto Run = Trees.Run(Case.Switches, Options);
      const std::string Error =
          std::string("Error: Could not copy file: ") + (Case.Back ? "{D2}" : "{D1}") + "\\a.txt";
      EXPECT_EQ(Run.Out,
                Trees.Expected(Case.Switches, {{Case.Action, Error, ChangedLine}}, std::nullopt));
      EXPECT_EQ(Run.ExitCode, 1);
      EXPECT_EQ(Run.Err, "");
      EXPECT_TRUE(Trees.Recorded({"created " + TargetTree + "/a.txt"}));
      // The source as it was, the target as the other program left it, and
      // no other name in either tree.
      const TNode Changed{"a.txt", Change.Text, Change.Mtime};
      EXPECT_EQ(Trees.One(), TTree{Case.Back ? Changed : Case.One});
      EXPECT_EQ(Trees.Two(), TTree{Case.Back ? Case.Two : Changed});
    }
  }
}

// The orphans of directory 2 go in reverse order: while o2.txt is being
// deleted, the other program saves o1.txt, which goes next.
TEST(LateChanges, ChangedOrphanIsNotDeleted) {
  for (const char* Mode : {"/MS", "/ABS"}) {
    for (const auto& Change : ChangesOf("o1", T0)) {
      SCOPED_TRACE(std::string(Mode) + ", " + Change.What);
      const TSwitches Switches = {Mode};
      fx::TSyncTrees Trees({}, {{"o1.txt", "o1", T0}, {"o2.txt", "o2", T0}});
      std::vector<std::string> Fault = {"FAULT_CALL=unlink,unlinkat", "FAULT_PATH={two}/o2.txt"};
      for (const auto& Setting : ChangeSettings(Change, "{two}/o1.txt")) {
        Fault.push_back(Setting);
      }
      fx::TRunOptions Options;
      Options.Env = Trees.FaultRunEnv(Fault, Switches);
      const auto Run = Trees.Run(Switches, Options);
      EXPECT_EQ(Run.Out,
                Trees.Expected(Switches,
                               {{},
                                {"o2.txt: Deleting file in Slave directory... done.",
                                 "o1.txt: Deleting file in Slave directory... ",
                                 "Error: Could not delete file: {D2}\\o1.txt", ChangedLine}},
                               std::nullopt));
      EXPECT_EQ(Run.ExitCode, 1);
      EXPECT_EQ(Run.Err, "");
      EXPECT_TRUE(Trees.Recorded({"created {two}/o1.txt"}));
      EXPECT_EQ(Trees.One(), TTree{});
      EXPECT_EQ(Trees.Two(), (TTree{{"o1.txt", Change.Text, Change.Mtime}}));
    }
  }
}

// Files unchanged since the scan are still copied over and deleted, and the
// check does not stand in the way of a second run that finds nothing to do.
TEST(LateChanges, UnchangedFilesAreStillReplacedAndDeleted) {
  const TSwitches Switches = {"/MS"};
  fx::TSyncTrees Trees({{"a.txt", "new", T1}, {"l.txt", "new", T1}},
                       {{"a.txt", "old", T0}, {"o.txt", "o", T0}, {"t.txt", "t", T0}});
  // A link to a file is looked at as the scan looks at it: through to its file.
  fx::WriteFile(Trees.Root() + "/outside.txt", "outside");
  fx::SetMtime(Trees.Root() + "/outside.txt", T0);
  fx::MakeLink(Trees.Root() + "/outside.txt", Trees.HostTwo() + "/l.txt");
  const auto Run = Trees.Run(Switches);
  EXPECT_EQ(Run.Out, Trees.Expected(Switches,
                                    {{"a.txt: Copying file to Slave directory... done.",
                                      "l.txt: Copying file to Slave directory... done."},
                                     {"t.txt: Deleting file in Slave directory... done.",
                                      "o.txt: Deleting file in Slave directory... done."}},
                                    4));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Trees.Two(), Trees.One());
  EXPECT_FALSE(fx::IsLink(Trees.HostTwo() + "/l.txt"));
  EXPECT_EQ(fx::ReadFile(Trees.Root() + "/outside.txt"), "outside");
}

// Another program saves a file of directory 2 while a peer-peer run copies
// the newer source over it, as in a race seen for real, where the run copied
// the source over the save. The save is one rename, made while the run is
// held at a chosen call: as it opens the source, and once the copy is
// complete and about to take the target's name (the last call before the
// run looks at the target once more). Each time the run refuses the target,
// the save is what directory 2 holds, and no temporary name is left.
TEST(LateChanges, ASaveRacingTheCopyIsKept) {
  const struct {
    const char* When;
    std::vector<std::string> Hold;
  } Cases[] = {
      {"as the source is opened", {"FAULT_CALL=open,openat", "FAULT_PATH={one}/a.txt"}},
      {"once the copy is complete", {"FAULT_CALL=fdatasync", "FAULT_PATH={two}/"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.When);
    const TNode Source{"a.txt", std::string(8 << 20, 'n'), T1};
    fx::TSyncTrees Trees({Source}, {{"a.txt", "old", T0}});
    const std::string Saved = Trees.Root() + "/saved.txt";
    fx::WriteFile(Saved, "saved by another program");
    const std::string PauseFile = Trees.Root() + "/pause";
    std::vector<std::string> Fault = Case.Hold;
    Fault.push_back("FAULT_PAUSE=" + PauseFile);
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv(Fault, {});
    auto Run = Trees.Start({}, Options);
    ASSERT_TRUE(fx::Held(PauseFile, Run));
    const std::string Target = Trees.HostTwo() + "/a.txt";
    EXPECT_EQ(std::rename(Saved.c_str(), Target.c_str()), 0) << std::strerror(errno);
    fx::RemoveTree(PauseFile);
    const fx::TRunResult Result = Run.get();
    EXPECT_EQ(Result.Out, Trees.Expected({},
                                         {{"a.txt: Copying file to Directory 2... ",
                                           "Error: Could not copy file: {D1}\\a.txt", ChangedLine}},
                                         std::nullopt));
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Err, "");
    const std::string Held = fx::ReadFile(Target);
    EXPECT_TRUE(Held == "saved by another program")
        << "directory 2 holds " << Held.size() << " bytes of something else";
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo()), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(Trees.One(), TTree{Source});
  }
}

// An 11-byte file and one of 4 GiB + 11 bytes with the same time are not the
// same: the copy is made (the small one over the large one, so that the test
// writes no 4 GiB). The run is made without the tree fixture's reading of
// both trees, which would read the large file's 4 GiB.
TEST(LateChanges, SizesThatDifferBy4GiBDiffer) {
  constexpr std::uint64_t Large = (std::uint64_t{1} << 32) + 11;
  for (const TSwitches& Switches : {TSwitches{"/MS"}, TSwitches{}}) {
    SCOPED_TRACE(Switches.empty() ? "peer-peer" : Switches[0]);
    fx::TSyncTrees Trees({{"a.txt", "eleven byte", T0}}, {});
    if (!fx::MakeSparseFile(Trees.HostTwo() + "/a.txt", Large, T0)) {
      GTEST_SKIP() << fx::NoSparseFiles;
    }
    TSwitches Args = {Trees.HostOne(), Trees.HostTwo()};
    Args.insert(Args.end(), Switches.begin(), Switches.end());
    const auto Run = fx::RunMorvel(Args);
    EXPECT_EQ(Run.ExitCode, 0);
    ASSERT_EQ(fx::FileSize(Trees.HostTwo() + "/a.txt"), 11U) << Run.Out;
    const fx::TShownSettings Shown = Trees.ShownSettings(Switches);
    EXPECT_EQ(Run.Out,
              fx::Output({fx::SettingsLines(Shown),
                          {fx::ScanLine(Trees.D1(), 1), fx::ScanLine(Trees.D2(), 1)},
                          fx::PassLines(Trees.D1(), {"a.txt: Copying file to " +
                                                     fx::Label2(Shown.Mode) + "... done."}),
                          fx::PassLines(Trees.D2(), {}),
                          fx::TotalLines(1, false)}));
    EXPECT_EQ(Trees.Two(), Trees.One());
  }
}

} // namespace
