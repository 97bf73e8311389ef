// Trees that hold names the run could not pair safely. Two names of one
// directory that differ only in letter case (which a case-sensitive host can
// hold and the program's case-insensitive pairing cannot tell apart) are
// left alone in both trees, with everything below them, and the rest is
// synchronised (casenames_test.cpp does it on real trees of the system and
// onto file systems that cannot hold such names). (What an interrupted
// letter-case correction leaves: unfinished_test.cpp.)
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fx::CaseTwinLine;
using fx::T0;
using fx::T1;
using fx::TTree;

const std::vector<fx::TSwitches> AllModes = {{"/MS"}, {"/ABS"}, {"/PP"}};

struct TCaseTwins {
  std::string Name{};
  std::vector<fx::TSwitches> Runs{}; // each run starts from the trees below
  TTree One{};
  TTree Two{};
  fx::TTextLines Pass1{};
  std::optional<fx::TTextLines> Pass2{}; // none when the run stops after pass 1
  int Total = 0;
  std::optional<TTree> OneAfter{}; // none: as before
  std::optional<TTree> TwoAfter{};
};

// What a run over trees just synchronised writes: the lines of what is
// still skipped, and nothing else.
fx::TTextLines StillSkipped(const fx::TTextLines& Lines) {
  fx::TTextLines Kept;
  for (const auto& Line : Lines) {
    if (Line.ends_with("... skipped.")) {
      Kept.push_back(Line);
    }
  }
  return Kept;
}

bool Simulates(const fx::TSwitches& Switches) {
  return std::find(Switches.begin(), Switches.end(), "/X") != Switches.end();
}

void RunCaseTwins(const TCaseTwins& Case) {
  const TTree OneAfter = Case.OneAfter.value_or(Case.One);
  const TTree TwoAfter = Case.TwoAfter.value_or(Case.Two);
  if (!fx::TreesCanBeMade(Case.Name, {Case.One, Case.Two, OneAfter, TwoAfter})) {
    return;
  }
  for (const auto& Switches : Case.Runs) {
    std::string Described = Case.Name;
    for (const auto& Switch : Switches) {
      Described += " " + Switch;
    }
    SCOPED_TRACE(Described);
    fx::TSyncTrees Trees(Case.One, Case.Two);
    std::vector<fx::TTextLines> Passes = {Case.Pass1};
    if (Case.Pass2) {
      Passes.push_back(*Case.Pass2);
    }
    const auto First = Trees.Run(Switches);
    EXPECT_EQ(First.Out, Trees.Expected(Switches, Passes, Case.Total));
    EXPECT_EQ(First.ExitCode, 0);
    EXPECT_EQ(Trees.One(), OneAfter);
    EXPECT_EQ(Trees.Two(), TwoAfter);

    // A simulation shows the same again; a run after a real one changes
    // nothing and shows only what it still leaves alone.
    if (!Simulates(Switches)) {
      for (auto& Pass : Passes) {
        Pass = StillSkipped(Pass);
      }
    }
    const auto Second = Trees.Run(Switches);
    EXPECT_EQ(Second.Out, Trees.Expected(Switches, Passes, 0)) << "second run";
    EXPECT_EQ(Second.ExitCode, 0);
    EXPECT_EQ(Trees.One(), OneAfter) << "second run";
    EXPECT_EQ(Trees.Two(), TwoAfter) << "second run";
  }
}

// Pairing takes the first of two such names; the second was then handled
// with the first one's data, and a Peer-peer run lost one of the two files.
// Neither may be paired, copied, renamed or deleted, nor may the entry of the
// other tree that either would pair with; whatever else the trees hold is
// synchronised as ever.
TEST(OddNames, NamesThatDifferOnlyInCaseAreLeftAloneInBothTrees) {
  if (!fx::HoldsCaseTwins()) {
    GTEST_SKIP() << fx::NoCaseTwins;
  }
  // A newer file of directory 1 facing two of directory 2, and a new file.
  const TTree FacingOne = {{"Makefile", "new", T1}, {"a.txt", "a", T0}};
  const TTree FacingTwo = {{"Makefile", "old", T0}, {"makefile", "other", T0}};
  const fx::TTextLines FacingPass1 = {"a.txt: Copying new file to {2}... done.",
                                      CaseTwinLine("Makefile", "{2}")};
  const TTree FacingOneAfter = {{"Makefile", "new", T1}, {"a.txt", "a", T0, "0x0"}};
  const TTree FacingTwoAfter = {
      {"Makefile", "old", T0}, {"a.txt", "a", T0, "0x0"}, {"makefile", "other", T0}};
  // Below Sys of directory 1 a newer file and a new one, below those of
  // directory 2 an older file and an orphan: none of them is touched.
  const TTree SysOne = {{"Sys/"}, {"Sys/Hostname.pm", "new", T1}, {"Sys/New.pm", "n", T0}};
  const TTree SysTwo = {{"Sys/"},
                        {"Sys/Hostname.pm", "old", T0},
                        {"Sys/Old.pm", "o", T0},
                        {"sys/"},
                        {"sys/cdefs.ph", "c", T0}};
  // An orphan directory of the slave that holds two, and an orphan file.
  const TTree OrphanTwo = {
      {"old/"}, {"old/Makefile", "1", T0}, {"old/makefile", "2", T0}, {"x.txt", "x", T0}};
  const fx::TTextLines OrphanPass2 = {
      CaseTwinLine("old\\makefile", "{2}"), CaseTwinLine("old\\Makefile", "{2}"),
      "x.txt: Deleting file in {2}... done.", "old: Removing directory in {2}... skipped."};

  const std::vector<TCaseTwins> Cases = {
      {.Name = "a file of directory 1 facing two of directory 2",
       .Runs = {{"/MS"}, {"/ABS"}, {"/MS", "/Q1"}, {"/ABS", "/F"}},
       .One = FacingOne,
       .Two = FacingTwo,
       .Pass1 = FacingPass1,
       .Pass2 = fx::TTextLines{CaseTwinLine("makefile", "{2}"), CaseTwinLine("Makefile", "{2}")},
       .Total = 1,
       .OneAfter = FacingOneAfter,
       .TwoAfter = FacingTwoAfter},
      {.Name = "the same, Peer-peer",
       .Runs = {{"/PP"}},
       .One = FacingOne,
       .Two = FacingTwo,
       .Pass1 = FacingPass1,
       .Pass2 = fx::TTextLines{CaseTwinLine("Makefile", "{2}"), CaseTwinLine("makefile", "{2}")},
       .Total = 1,
       .OneAfter = FacingOneAfter,
       .TwoAfter = FacingTwoAfter},
      {.Name = "the same, first phase only",
       .Runs = {{"/MS", "/1"}, {"/PP", "/1"}},
       .One = FacingOne,
       .Two = FacingTwo,
       .Pass1 = FacingPass1,
       .Total = 1,
       .OneAfter = FacingOneAfter,
       .TwoAfter = FacingTwoAfter},
      {.Name = "the same, simulated",
       .Runs = {{"/MS", "/X"}, {"/ABS", "/F", "/X"}},
       .One = FacingOne,
       .Two = FacingTwo,
       .Pass1 = FacingPass1,
       .Pass2 = fx::TTextLines{CaseTwinLine("makefile", "{2}"), CaseTwinLine("Makefile", "{2}")}},
      // Below a directory of such a name nothing has a line of its own.
      {.Name = "files and directories of directory 1 that directory 2 lacks",
       .Runs = {{"/MS"}, {"/ABS"}, {"/PP"}},
       .One = {{"Index.html", "i", T0},
               {"README", "r", T0},
               {"Sys/"},
               {"Sys/Hostname.pm", "h", T0},
               {"index.html", "j", T0},
               {"sys/"},
               {"sys/cdefs.ph", "c", T0}},
       .Pass1 = {CaseTwinLine("Index.html", "{1}"), CaseTwinLine("index.html", "{1}"),
                 "README: Copying new file to {2}... done.", CaseTwinLine("Sys", "{1}"),
                 CaseTwinLine("sys", "{1}")},
       .Pass2 = fx::TTextLines{},
       .Total = 1,
       .OneAfter = TTree{{"Index.html", "i", T0},
                         {"README", "r", T0, "0x0"},
                         {"Sys/"},
                         {"Sys/Hostname.pm", "h", T0},
                         {"index.html", "j", T0},
                         {"sys/"},
                         {"sys/cdefs.ph", "c", T0}},
       .TwoAfter = TTree{{"README", "r", T0, "0x0"}}},
      {.Name = "directories of directory 2 facing one of directory 1",
       .Runs = {{"/MS"}, {"/ABS", "/F"}},
       .One = SysOne,
       .Two = SysTwo,
       .Pass1 = {CaseTwinLine("Sys", "{2}")},
       .Pass2 = fx::TTextLines{CaseTwinLine("sys", "{2}"), CaseTwinLine("Sys", "{2}")}},
      {.Name = "the same, Peer-peer",
       .Runs = {{"/PP"}},
       .One = SysOne,
       .Two = SysTwo,
       .Pass1 = {CaseTwinLine("Sys", "{2}")},
       .Pass2 = fx::TTextLines{CaseTwinLine("Sys", "{2}"), CaseTwinLine("sys", "{2}")}},
      // The orphan directory that holds them is not empty and stays, with
      // /F too: what it holds is left there on purpose.
      {.Name = "an orphan directory of the slave that holds two",
       .Runs = {{"/MS"}, {"/MS", "/F"}, {"/ABS", "/F"}},
       .Two = OrphanTwo,
       .Pass1 = {},
       .Pass2 = OrphanPass2,
       .Total = 1,
       .TwoAfter = TTree{{"old/"}, {"old/Makefile", "1", T0}, {"old/makefile", "2", T0}}},
      {.Name = "the same, simulated",
       .Runs = {{"/MS", "/F", "/X"}},
       .Two = OrphanTwo,
       .Pass1 = {},
       .Pass2 = OrphanPass2},
      {.Name = "the same, Peer-peer: the directory is made, they are not copied",
       .Runs = {{"/PP"}},
       .Two = OrphanTwo,
       .Pass1 = {},
       .Pass2 = fx::TTextLines{"old: Creating directory in {1}... done.",
                               "x.txt: Copying new file to {1}... done.",
                               CaseTwinLine("old\\Makefile", "{2}"),
                               CaseTwinLine("old\\makefile", "{2}")},
       .Total = 2,
       .OneAfter = TTree{{"old/"}, {"x.txt", "x", T0, "0x0"}},
       .TwoAfter = TTree{{"old/"},
                         {"old/Makefile", "1", T0},
                         {"old/makefile", "2", T0},
                         {"x.txt", "x", T0, "0x0"}}},
      // A file facing a directory of another tree ends a run; one of such a
      // name is never paired, so it never gets that far.
      {.Name = "a file and a directory of one name",
       .Runs = {{"/MS"}, {"/ABS"}},
       .One = {{"data", "d", T0}},
       .Two = {{"Data/"}, {"Data/x", "x", T0}, {"data", "e", T0}},
       .Pass1 = {CaseTwinLine("data", "{2}")},
       .Pass2 = fx::TTextLines{CaseTwinLine("data", "{2}"), CaseTwinLine("Data", "{2}")}},
      // Each line names the tree that holds the name twice, its own first.
      {.Name = "such names in both trees",
       .Runs = {{"/PP"}},
       .One = {{"README", "1", T0}, {"Readme", "2", T1}},
       .Two = {{"ReadMe", "3", T0}, {"readme", "4", T1}},
       .Pass1 = {CaseTwinLine("README", "{1}"), CaseTwinLine("Readme", "{1}")},
       .Pass2 = fx::TTextLines{CaseTwinLine("ReadMe", "{2}"), CaseTwinLine("readme", "{2}")}},
  };
  for (const auto& Case : Cases) {
    RunCaseTwins(Case);
  }
}

// Names only like the temporary form are ordinary entries.
TEST(OddNames, NamesOnlyLikeTheTemporaryFormAreSynchronised) {
  MORVEL_SKIP_ON_GAP(fx::TGap::ArchiveBit);
  fx::TSyncTrees Trees({{"mv0a12f3.$$$", "a", T0}, {"MV0A12F.$$$", "b", T0}}, {});
  const auto Run = Trees.Run({"/MS", "/Q1"});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  EXPECT_EQ(Trees.Two(),
            (TTree{{"MV0A12F.$$$", "b", T0, "0x0"}, {"mv0a12f3.$$$", "a", T0, "0x0"}}));
}

// The paths and contents of a tree, what a copy must carry on every host.
std::vector<std::pair<std::string, std::string>> PathsAndContents(const TTree& Tree) {
  std::vector<std::pair<std::string, std::string>> Result;
  for (const auto& Node : Tree) {
    Result.emplace_back(Node.Path, Node.Contents);
  }
  return Result;
}

// Names of the form of the program's temporary names that the program did
// not give are the user's: listed, copied and deleted like any other. Those
// whose number was no running process's were deleted unlisted, from the
// master too.
TEST(OddNames, FilesNamedLikeTemporariesAreSynchronisedLikeAnyOther) {
  const std::string Forged = ".~mv7ffffff0-0-00000000-0123456789abcdef.tmp";
  const std::string Short = ".~mv7ffffff1-3c4d.tmp";
  const std::string Slaves = ".~mv7ffffff2-0.tmp";
  const TTree One = {{Short, "mine", T0}, {Forged, "also mine", T0}};
  const TTree Two = {{Slaves, "slave's", T0}};
  using TFiles = std::vector<std::pair<std::string, std::string>>;
  const TFiles Mine = {{Forged, "also mine"}, {Short, "mine"}};
  {
    fx::TSyncTrees Trees(One, Two);
    const auto Run = Trees.Run({"/MS"});
    EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                      {{Forged + ": Copying new file to Slave directory... done.",
                                        Short + ": Copying new file to Slave directory... done."},
                                       {Slaves + ": Deleting file in Slave directory... done."}},
                                      3));
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(PathsAndContents(Trees.One()), Mine);
    EXPECT_EQ(PathsAndContents(Trees.Two()), Mine);
  }
  fx::TSyncTrees Trees(One, Two);
  const auto Run = Trees.Run({"/PP"});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  const TFiles All = {{Forged, "also mine"}, {Short, "mine"}, {Slaves, "slave's"}};
  EXPECT_EQ(PathsAndContents(Trees.One()), All);
  EXPECT_EQ(PathsAndContents(Trees.Two()), All);
}

} // namespace
