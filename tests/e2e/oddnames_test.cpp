// Trees that hold names the run could not handle safely: two names of one
// directory that differ only in letter case (which a case-sensitive host can
// hold and the program's case-insensitive pairing cannot tell apart) end the
// run at the scan of their tree, before anything changes. (What an
// interrupted letter-case correction leaves: unfinished_test.cpp.)
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using fx::T0;
using fx::T1;
using fx::TTree;

struct TRefusal {
  std::string Name{};
  std::vector<fx::TSwitches> Runs{}; // each run starts from the trees below
  TTree One{};
  TTree Two{};
  bool InTwo = true;   // the tree whose scan refuses it
  std::string Error{}; // with {D1} and {D2} filled in
};

// Whether a directory below the tests' temporary directory can hold two
// names that differ only in letter case.
bool HoldsCaseTwins() {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "a", "");
  fx::WriteFile(Dir / "A", "");
  return fx::EntryNames(Dir.Path()).size() == 2;
}

void RunRefusal(const TRefusal& Case, const fx::TSwitches& Switches) {
  fx::TSyncTrees Trees(Case.One, Case.Two);
  const TTree OneBefore = Trees.One();
  const TTree TwoBefore = Trees.Two();
  const auto Run = Trees.Run(Switches);

  fx::TTextLines Scan;
  if (Case.InTwo) {
    Scan.push_back(fx::ScanLine(Trees.D1(), OneBefore.size()));
  }
  Scan.push_back(fx::ScanLine(Case.InTwo ? Trees.D2() : Trees.D1(), std::nullopt));
  Scan.push_back("Error: " + Trees.Fill(Case.Error, Switches));
  EXPECT_EQ(Run.Out, fx::Output({fx::SettingsLines(Trees.ShownSettings(Switches)), Scan}));
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Trees.One(), OneBefore);
  EXPECT_EQ(Trees.Two(), TwoBefore);
}

void RunRefusals(const std::vector<TRefusal>& Cases) {
  for (const auto& Case : Cases) {
    for (const auto& Switches : Case.Runs) {
      std::string Described = Case.Name;
      for (const auto& Switch : Switches) {
        Described += " " + Switch;
      }
      SCOPED_TRACE(Described);
      RunRefusal(Case, Switches);
    }
  }
}

const std::vector<fx::TSwitches> AllModes = {{"/MS"}, {"/ABS"}, {"/PP"}};

// Pairing takes the first of two such names; the second was then handled
// with the first one's data, and a Peer-peer run lost one of the two files.
TEST(OddNames, NamesThatDifferOnlyInCaseEndTheRunAtTheScan) {
  if (!HoldsCaseTwins()) {
    GTEST_SKIP() << "the test directory's file system does not tell letter case apart";
  }
  const std::vector<TRefusal> Cases = {
      {.Name = "two files in directory 2",
       .Runs = {{"/PP"}},
       .One = {{"note.txt", "one", T1}},
       .Two = {{"Note.txt", "mine", T0}, {"NOTE.TXT", "other", T0}},
       .Error = "Names differ only in letter case: {D2}\\NOTE.TXT and {D2}\\Note.txt"},
      // The first of the two would pair with directory 1's entry in pass 1,
      // and the second meet it again in pass 2.
      {.Name = "a second file of a name in directory 2",
       .Runs = AllModes,
       .One = {{"X.TXT", "x", T0}},
       .Two = {{"X.TXT", "x", T0}, {"x.txt", "newer", T1}},
       .Error = "Names differ only in letter case: {D2}\\X.TXT and {D2}\\x.txt"},
      {.Name = "a second directory of a name in directory 2",
       .Runs = AllModes,
       .One = {{"D/"}},
       .Two = {{"D/"}, {"d/"}},
       .Error = "Names differ only in letter case: {D2}\\D and {D2}\\d"},
      {.Name = "a file and a directory below a subdirectory of directory 1",
       .Runs = {{"/MS"}},
       .One = {{"sub/"}, {"sub/Data/"}, {"sub/Data/x", "x", T0}, {"sub/data", "d", T0}},
       .Two = {{"sub/"}},
       .InTwo = false,
       .Error = "Names differ only in letter case: {D1}\\sub\\Data and {D1}\\sub\\data"},
      {.Name = "two directories of directory 2, in a simulation",
       .Runs = {{"/MS", "/X"}},
       .One = {{"a", "a", T0}},
       .Two = {{"Old/"}, {"Old/x", "x", T0}, {"OLD/"}, {"OLD/y", "y", T0}},
       .Error = "Names differ only in letter case: {D2}\\OLD and {D2}\\Old"},
      // Of several such names, the first in scan order is named: the files
      // of directory 2 come before what its subdirectories hold.
      {.Name = "names of files and below a subdirectory in directory 2",
       .Runs = {{"/MS"}},
       .One = {{"a", "a", T0}},
       .Two = {{"s/"}, {"s/f", "1", T0}, {"s/F", "2", T0}, {"b", "b", T0}, {"B", "B", T0}},
       .Error = "Names differ only in letter case: {D2}\\B and {D2}\\b"},
  };
  RunRefusals(Cases);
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
