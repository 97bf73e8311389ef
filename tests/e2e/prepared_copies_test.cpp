// Runs with enough new files for their copies to be prepared on helper
// threads: the output and the trees are those of copies made one after the
// other, and a run that stops at an error shows only the copies before it.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using fx::T0;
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

TTree WithoutAttributes(TTree Tree) {
  for (fx::TNode& Node : Tree) {
    Node.Attrib.clear();
  }
  return Tree;
}

// A run killed while helpers prepare copies, at calls spread over what they
// and the program's thread do: directory 2 holds whole copies only, under
// their own names, and the next run settles the rest.
TEST(PreparedCopies, ARunKilledMeanwhileLeavesWholeCopiesOnly) {
  TFiles One;
  AddFiles(One, "", "f", 40, "Slave directory");
  const std::vector<std::pair<std::string, int>> Points = {
      {"copy_file_range", 0}, {"copy_file_range", 17}, {"copy_file_range", 35},
      {"linkat", 0},          {"linkat", 12},          {"linkat", 30},
      {"fsetxattr", 9},       {"fsetxattr", 41},       {"openat", 20}};
  int Killed = 0;
  for (const auto& [Call, Skip] : Points) {
    SCOPED_TRACE("killed at " + Call + " #" + std::to_string(Skip));
    fx::TSyncTrees Trees(One.Before, {});
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv({"FAULT_CALL=" + Call, "FAULT_PATH={root}",
                                     "FAULT_SKIP=" + std::to_string(Skip), "FAULT_KILL=1"},
                                    {"/MS"});
    const auto Run = Trees.Run({"/MS"}, Options);
    if (Run.ExitCode != 0) {
      ++Killed;
    }
    const std::vector<std::string> Names = fx::EntryNames(Trees.HostTwo());
    for (const std::string& Name : Names) {
      EXPECT_EQ(fx::ReadFile(Trees.HostTwo() + "/" + Name), "contents of " + Name);
    }
    // A run killed between a copy and its attribute writes leaves both
    // files with the archive bit, which the next run finds in agreement.
    const auto Settle = Trees.Run({"/MS"});
    EXPECT_EQ(Settle.ExitCode, 0);
    EXPECT_EQ(WithoutAttributes(Trees.One()), One.Before);
    EXPECT_EQ(WithoutAttributes(Trees.Two()), One.Before);
  }
  // Most points are reached: the kill is shown to have fired.
  EXPECT_GE(Killed, static_cast<int>(Points.size()) - 1);
  RecordProperty("kills", Killed);
}

} // namespace
