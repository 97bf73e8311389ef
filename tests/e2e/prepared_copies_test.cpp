// Runs with enough new files for their copies to be prepared on helper
// threads: the output and the trees are those of copies made one after the
// other, and a run that stops at an error shows only the copies before it.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using fx::T0;
using fx::T1;
using fx::TSwitches;
using fx::TTextLines;
using fx::TTree;

// Files Dir<Prefix>00 .. in a tree, as written and as a copy leaves them on
// both sides (without the archive bit), with the line of each copy.
struct TFiles {
  TTree Before;
  TTree After;
  TTextLines Lines;
};

void AddFiles(TFiles& Files, const std::string& Dir, const std::string& Prefix, int Count,
              const std::string& Label) {
  for (int I = 0; I < Count; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%s%02d", Prefix.c_str(), I);
    const std::string Path = Dir + Name;
    Files.Before.push_back({Path, "contents of " + Path, T0});
    Files.After.push_back({Path, "contents of " + Path, T0, "0x0"});
    Files.Lines.push_back(fx::Internal(Path) + ": Copying new file to " + Label + "... done.");
  }
}

void AddDir(TFiles& Files, const std::string& Dir, const std::string& Label) {
  Files.Before.push_back({Dir});
  Files.After.push_back({Dir});
  Files.Lines.push_back(fx::Internal(Dir.substr(0, Dir.size() - 1)) + ": Creating directory in " +
                        Label + "... done.");
}

TTree Joined(TTree A, const TTree& B) {
  A.insert(A.end(), B.begin(), B.end());
  std::sort(A.begin(), A.end(),
            [](const fx::TNode& X, const fx::TNode& Y) { return X.Path < Y.Path; });
  return A;
}

TEST(PreparedCopies, NewFilesBothWaysInNewDirectoriesAreCopiedInTheirOrder) {
  // Directory 1: a directory first, then files, then the directory's own
  // subtree (the order of a scan). Directory 2 sends files back.
  TFiles One;
  AddDir(One, "a/", "Directory 2");
  AddFiles(One, "", "f", 30, "Directory 2");
  AddDir(One, "a/b/", "Directory 2");
  AddFiles(One, "a/", "g", 20, "Directory 2");
  AddFiles(One, "a/b/", "h", 20, "Directory 2");
  TFiles Two;
  AddFiles(Two, "", "k", 20, "Directory 1");
  AddDir(Two, "x/", "Directory 1");
  AddFiles(Two, "x/", "y", 20, "Directory 1");

  fx::TSyncTrees Trees(One.Before, Two.Before);
  const auto Run = Trees.Run({"/PP"});
  const int Entries = static_cast<int>(One.Lines.size() + Two.Lines.size());
  EXPECT_EQ(Run.Out, Trees.Expected({"/PP"}, {One.Lines, Two.Lines}, Entries));
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.ExitCode, 0);
  const TTree Both = Joined(One.After, Two.After);
  EXPECT_EQ(Trees.One(), Both);
  EXPECT_EQ(Trees.Two(), Both);
}

// The run stops in the middle of the planned copies: those before the error
// are made, none after it is to be seen.
TEST(PreparedCopies, ARunStoppedByAnErrorShowsOnlyTheCopiesBeforeIt) {
  struct TStop {
    const char* What;
    TTree TwoExtra;          // what directory 2 holds besides
    bool Unreadable = false; // f20 may not be read
    TTextLines Error;
  };
  const std::vector<TStop> Cases = {
      {"a file facing a directory",
       {{"f20/"}},
       false,
       {"Error: Cannot synchronise a directory and a file: f20"}},
      {"a source that may not be read",
       {},
       true,
       {"f20: Copying new file to Slave directory... ", "Error: Could not copy file: {D1}\\f20",
        fx::SystemMessageLine(EACCES)}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TFiles Copied;
    AddFiles(Copied, "", "f", 20, "Slave directory");
    TFiles Left;
    AddFiles(Left, "", "f", 40, "Slave directory");
    Left.Before.erase(Left.Before.begin(), Left.Before.begin() + 20);

    fx::TSyncTrees Trees(Joined(Copied.Before, Left.Before), Case.TwoExtra);
    fx::TRunOptions Options;
    if (Case.Unreadable) {
      std::filesystem::permissions(Trees.HostOne() + "/f20", std::filesystem::perms::none);
      fx::GiveToUnprivileged(Trees.Root());
      Options.AsUnprivileged = true;
    }
    const auto Run = Trees.Run({"/MS"}, Options);
    TTextLines Pass1 = Copied.Lines;
    for (const std::string& Line : Case.Error) {
      Pass1.push_back(Trees.Fill(Line, {"/MS"}));
    }
    EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, {Pass1}, std::nullopt));
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Trees.Two(), Joined(Copied.After, Case.TwoExtra));
    if (Case.Unreadable) {
      namespace fs = std::filesystem;
      fs::permissions(Trees.HostOne() + "/f20", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    }
    EXPECT_EQ(Trees.One(), Joined(Copied.After, Left.Before));
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), Copied.After.size() + Case.TwoExtra.size());
  }
}

// Files r00 .. r39 in both trees, newer in directory 1 (or, Back, in
// directory 2), with the lines of their copies and the trees they leave.
struct TPairs {
  TTree One;
  TTree Two;
  TTree After;
  TTextLines Lines;
};

TPairs NewerFiles(int Count, bool Back, const std::string& Line) {
  TPairs Pairs;
  for (int I = 0; I < Count; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "r%02d", I);
    const std::string Newer = std::string("newer ") + Name;
    Pairs.One.push_back({Name, Back ? "old" : Newer, Back ? T0 : T1});
    Pairs.Two.push_back({Name, Back ? Newer : "old", Back ? T1 : T0});
    Pairs.After.push_back({Name, Newer, T1, "0x0"});
    Pairs.Lines.push_back(std::string(Name) + Line);
  }
  return Pairs;
}

// Copies over files, both ways: the output and the trees are those of
// copies made one after the other, and no temporary name is left.
TEST(PreparedCopies, CopiesOverFilesBothWaysComeOutInTheirOrder) {
  const struct {
    const char* What;
    TSwitches Switches;
    bool Back;
    const char* Line;
  } Cases[] = {
      {"newer in directory 1", {"/MS"}, false, ": Copying file to Slave directory... done."},
      {"newer in directory 2", {"/PP"}, true, ": Copying file back to Directory 1... done."},
      {"older copied over", {"/ABS"}, true, ": Copying older file to Slave directory... done."},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TPairs Pairs = NewerFiles(40, Case.Back, Case.Line);
    if (std::string(Case.What) == "older copied over") {
      for (std::size_t I = 0; I < Pairs.After.size(); ++I) {
        Pairs.After[I] = {Pairs.One[I].Path, "old", T0, "0x0"};
      }
    }
    fx::TSyncTrees Trees(Pairs.One, Pairs.Two);
    const auto Run = Trees.Run(Case.Switches);
    EXPECT_EQ(Run.Out, Trees.Expected(Case.Switches, {Pairs.Lines, {}},
                                      static_cast<int>(Pairs.Lines.size())));
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Trees.One(), Pairs.After);
    EXPECT_EQ(Trees.Two(), Pairs.After);
    EXPECT_EQ(fx::EntryNames(Trees.HostOne()).size(), Pairs.After.size());
    EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), Pairs.After.size());
  }
}

// The copies over files are filled ahead on the helpers and written out to
// the disk together before they take their places: held at the eleventh
// taking its place, the run has filled more under temporary names and
// written copies out with a writing out of the whole file system; over the
// whole run there are fewer writings out than copies (one made in its turn,
// not ahead, is written out on its own), and the temporary names are gone
// once it ends.
TEST(PreparedCopies, CopiesOverFilesAreFilledAheadAndWrittenOutTogether) {
  if (fx::HeldToOneCore()) {
    GTEST_SKIP() << fx::OneCoreNoHelpers;
  }
  const TPairs Pairs = NewerFiles(40, false, ": Copying file to Slave directory... done.");
  fx::TSyncTrees Trees(Pairs.One, Pairs.Two);
  const std::string PauseFile = Trees.Root() + "/pause";
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv({"FAULT_CALL=renameat", "FAULT_PATH={two}/", "FAULT_SKIP=10",
                                   "FAULT_PAUSE=" + PauseFile, "FAULT_TRACE=fdatasync,syncfs",
                                   "FAULT_TRACE_PATH={two}/"},
                                  {"/MS"});
  auto Started = Trees.Start({"/MS"}, Options);
  ASSERT_TRUE(fx::Held(PauseFile, Started));
  const std::string Together = "syncfs({two}/.~mv*.tmp) = 0";
  const std::string Alone = "fdatasync({two}/.~mv*.tmp) = 0";
  EXPECT_GE(Trees.RecordedTimes(Together), 1U);
  std::size_t Filled = 0;
  for (int Wait = 0; Wait < 200 && Filled < 2; ++Wait) {
    Filled = 0;
    for (const std::string& Name : fx::EntryNames(Trees.HostTwo())) {
      Filled += Name.rfind(".~mv", 0) == 0 ? 1U : 0U;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(Filled, 2U);
  fx::RemoveTree(PauseFile);
  const auto Run = Started.get();
  EXPECT_EQ(Run.Out,
            Trees.Expected({"/MS"}, {Pairs.Lines, {}}, static_cast<int>(Pairs.Lines.size())));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Trees.Two(), Pairs.After);
  EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), Pairs.After.size());
  EXPECT_LT(Trees.RecordedTimes(Together) + Trees.RecordedTimes(Alone), Pairs.After.size() / 2);
}

// Where the writing out of the whole file system fails (every time: the
// failure is shown to have been met), each copy over a file is written out
// on its own before it takes its place, and the run goes on as any other.
TEST(PreparedCopies, CopiesOverFilesAreWrittenOutOneByOneWhereTogetherFails) {
  if (fx::HeldToOneCore()) {
    GTEST_SKIP() << fx::OneCoreNoHelpers;
  }
  const TPairs Pairs = NewerFiles(40, false, ": Copying file to Slave directory... done.");
  fx::TSyncTrees Trees(Pairs.One, Pairs.Two);
  fx::TRunOptions Options;
  Options.Env =
      Trees.FaultRunEnv({"FAULT_CALL=syncfs", "FAULT_PATH={two}/", "FAULT_ERRNO=EIO",
                         "FAULT_COUNT=1000", "FAULT_TRACE=fdatasync", "FAULT_TRACE_PATH={two}/"},
                        {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.Out,
            Trees.Expected({"/MS"}, {Pairs.Lines, {}}, static_cast<int>(Pairs.Lines.size())));
  EXPECT_EQ(Run.ExitCode, 0);
  EXPECT_EQ(Trees.Two(), Pairs.After);
  EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), Pairs.After.size());
  EXPECT_GE(Trees.RecordedTimes("syncfs({two}/.~mv*.tmp) = -1 EIO (injected)"), 1U);
  EXPECT_EQ(Trees.RecordedTimes("fdatasync({two}/.~mv*.tmp) = 0"), Pairs.After.size());
}

// The run stops in the middle of the planned copies over older files: those
// before the error are made, the files after it are the old ones, and no
// copy made ready ahead is left under its temporary name.
TEST(PreparedCopies, ARunStoppedByAnErrorAmongCopiesOverFilesLeavesTheRestOld) {
  TPairs Pairs = NewerFiles(40, false, ": Copying file to Slave directory... done.");
  Pairs.Two[20] = {"r20/"};
  TTree After(Pairs.After.begin(), Pairs.After.begin() + 20);
  After.insert(After.end(), Pairs.Two.begin() + 20, Pairs.Two.end());
  TTextLines Pass1(Pairs.Lines.begin(), Pairs.Lines.begin() + 20);
  Pass1.push_back("Error: Cannot synchronise a directory and a file: r20");
  fx::TSyncTrees Trees(Pairs.One, Pairs.Two);
  const auto Run = Trees.Run({"/MS"});
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, {Pass1}, std::nullopt));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Trees.Two(), After);
  EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), After.size());
}

TTree WithoutAttributes(TTree Tree) {
  for (fx::TNode& Node : Tree) {
    Node.Attrib.clear();
  }
  return Tree;
}

// A run killed while helpers prepare copies, new ones and copies over
// older files, at calls spread over what they and the program's thread do:
// directory 2 holds whole files only, each the old one or the copy, under
// their own names, and the next run settles the rest (no temporary left).
TEST(PreparedCopies, ARunKilledMeanwhileLeavesWholeCopiesOnly) {
  TFiles One;
  AddFiles(One, "", "f", 40, "Slave directory");
  TTree Older;
  for (const fx::TNode& Node : One.Before) {
    Older.push_back({Node.Path, "old", T0 - 100});
  }
  const struct {
    const char* What;
    TTree Two;
    std::vector<std::pair<std::string, int>> Points;
  } Cases[] = {
      {"new files",
       {},
       {{"copy_file_range", 0},
        {"copy_file_range", 17},
        {"copy_file_range", 35},
        {"linkat", 0},
        {"linkat", 12},
        {"linkat", 30},
        {"fsetxattr", 9},
        {"fsetxattr", 41},
        {"openat", 20}}},
      {"copies over files",
       Older,
       {{"copy_file_range", 0},
        {"copy_file_range", 21},
        {"syncfs", 0},
        {"renameat", 0},
        {"renameat", 14},
        {"renameat", 31},
        {"openat", 20}}},
  };
  for (const auto& Case : Cases) {
    int Killed = 0;
    for (const auto& [Call, Skip] : Case.Points) {
      SCOPED_TRACE(std::string(Case.What) + ", killed at " + Call + " #" + std::to_string(Skip));
      fx::TSyncTrees Trees(One.Before, Case.Two);
      fx::TRunOptions Options;
      Options.Env = Trees.FaultRunEnv({"FAULT_CALL=" + Call, "FAULT_PATH={root}",
                                       "FAULT_SKIP=" + std::to_string(Skip), "FAULT_KILL=1"},
                                      {"/MS"});
      const auto Run = Trees.Run({"/MS"}, Options);
      if (Run.ExitCode != 0) {
        ++Killed;
      }
      for (const std::string& Name : fx::EntryNames(Trees.HostTwo())) {
        if (Name.rfind(".~mv", 0) == 0) {
          continue; // a temporary left by the kill, the next run's to remove
        }
        const std::string Is = fx::ReadFile(Trees.HostTwo() + "/" + Name);
        EXPECT_TRUE(Is == "contents of " + Name || (!Case.Two.empty() && Is == "old"))
            << Name << ": " << Is;
      }
      // A run killed between a copy and its attribute writes leaves both
      // files with the archive bit, which the next run finds in agreement.
      const auto Settle = Trees.Run({"/MS"});
      EXPECT_EQ(Settle.ExitCode, 0);
      EXPECT_EQ(WithoutAttributes(Trees.One()), One.Before);
      EXPECT_EQ(WithoutAttributes(Trees.Two()), One.Before);
      EXPECT_EQ(fx::EntryNames(Trees.HostTwo()).size(), One.Before.size());
    }
    // Most points are reached: the kill is shown to have fired.
    EXPECT_GE(Killed, static_cast<int>(Case.Points.size()) - 1) << Case.What;
    RecordProperty(std::string("kills, ") + Case.What, Killed);
  }
}

} // namespace
