// Synchronising two trees end to end: every kind of pair and orphan in each
// mode, read-only files with and without /F, the simulation, /1 and /Q1, the
// mismatch of a file and a directory, and a directory of many new files.
// Each case compares the exact output and both trees afterwards, and where
// the trees then agree, a second run must find nothing to do.
//
// The directory listing delivers the entries of one directory in name order
// (ASCII case folded), so the order of the lines is fixed. In the expected
// lines "{1}" and "{2}" stand for the mode's names of directory 1 and 2, and
// "{D1}" and "{D2}" for the trees' paths.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using fx::TNode;
using fx::TSwitches;
using fx::TTextLines;
using fx::TTree;

using fx::T0;
using fx::T1;

// Each inner list is the complete set of switches for one run, so a case with Runs = AllModes is
// run three times. The first two modes call the directories Master and Slave and the third calls
// them Directory 1 and Directory 2, which is why cases shared by all three write {1} and {2} in
// their lines.
const std::vector<TSwitches> AllModes = {{"/MS"}, {"/ABS"}, {"/PP"}};
// The modes in which an orphan of directory 2 is deleted. /PP copies it to directory 1 instead, so
// orphan cases for it need rows of their own.
const std::vector<TSwitches> MasterSlaveModes = {{"/MS"}, {"/ABS"}};

// One row of a table: two starting trees, the switch sets to try on them, and what must come out.
// Fields left out of a row keep their defaults, so a row without Pass2 expects a run that stops
// after pass 1; a run whose second pass has nothing to write needs an explicit empty TTextLines{}.
struct TCase {
  std::string Name{};
  std::vector<TSwitches> Runs{}; // each run starts from the trees below
  TTree One{};
  TTree Two{};
  TTextLines Pass1{};
  std::optional<TTextLines> Pass2{}; // none when the run stops after pass 1
  // The number of actions really carried out in both passes. Skipped and simulated actions do not
  // count: a skipped copy followed by a completed renaming gives 1.
  int Total = 0;
  TTree OneAfter{};
  TTree TwoAfter{};
  bool Settles = true; // a second run over the result finds nothing to do
};

// Puts a space before each switch, so that the case name and the result join up in the failure
// trace, as in "simulation /MS /X".
std::string Describe(const TSwitches& Switches) {
  std::string Text;
  for (const auto& S : Switches) {
    Text += " " + S;
  }
  return Text;
}

// Builds the list of passes that Expected takes. The length of the list matters: no Pass2 gives
// one element, while an empty Pass2 gives two, the second without lines, for a pass that ran and
// found nothing.
std::vector<TTextLines> Passes(const TTextLines& Pass1, const std::optional<TTextLines>& Pass2) {
  std::vector<TTextLines> Result = {Pass1};
  if (Pass2) {
    Result.push_back(*Pass2);
  }
  return Result;
}

// Runs one row under each of its switch sets. The first run must give the row's output, exit code
// 0 and the row's final trees; then, if the row settles, a second run over those same trees must
// write no action lines, total 0 and leave them unchanged.
void RunCase(const TCase& Case) {
  if (!fx::TreesCanBeMade(Case.Name, {Case.One, Case.Two, Case.OneAfter, Case.TwoAfter})) {
    return;
  }
  for (const auto& Switches : Case.Runs) {
    SCOPED_TRACE(Case.Name + Describe(Switches));
    // Made anew for every switch set, because the run below changes the trees. Sharing them would
    // let one mode start from the result of another.
    fx::TSyncTrees Trees(Case.One, Case.Two);
    const auto First = Trees.Run(Switches);
    EXPECT_EQ(First.Out, Trees.Expected(Switches, Passes(Case.Pass1, Case.Pass2), Case.Total));
    EXPECT_EQ(First.Err, "");
    EXPECT_EQ(First.ExitCode, 0);
    EXPECT_EQ(Trees.One(), Case.OneAfter);
    EXPECT_EQ(Trees.Two(), Case.TwoAfter);
    // Rows with skipped or simulated actions stop here: the cause is still in the trees, so a
    // second run would write those lines again instead of finding nothing to do.
    if (!Case.Settles) {
      continue;
    }
    const auto Second = Trees.Run(Switches);
    // Keeps whether there is a second pass but drops its lines, so a /1 run is still expected to
    // have one pass and the others two. The optional type is spelled out because a plain
    // TTextLines and nullopt have no common type for the conditional.
    const std::optional<TTextLines> NoPass2 =
        Case.Pass2 ? std::optional<TTextLines>(TTextLines{}) : std::nullopt;
    EXPECT_EQ(Second.Out, Trees.Expected(Switches, Passes({}, NoPass2), 0)) << "second run";
    EXPECT_EQ(Second.ExitCode, 0);
    // The same final trees as after the first run. This catches a second run that writes nothing
    // but still alters a file, a time or an attribute.
    EXPECT_EQ(Trees.One(), Case.OneAfter) << "second run";
    EXPECT_EQ(Trees.Two(), Case.TwoAfter) << "second run";
  }
}

// Every row of the decision: pairs and orphans of both passes, in each mode
// they apply to. A real copy leaves both files without the archive bit
// ("0x0"), read-only only when the source was.
TEST(Sync, EachPairAndOrphanIsHandledAsItsModeSays) {
  // A file given without an attribute value counts as having the archive bit, 0x20; the
  // archive-bit row relies on this by pairing "0x0" with an omitted value. Copying and the
  // attribute step clear that bit on both sides, so 0x23 ends as 0x3, but renaming leaves
  // attributes alone. The entries of one directory come before the contents of its subdirectories,
  // hence d\g.txt before d\e\f.txt. Deletion goes through that order backwards: old, old\a.txt,
  // old\sub, old\sub\b.txt are removed from last to first, so each directory is empty when its
  // turn comes.
  const std::vector<TCase> Cases = {
      {.Name = "newer file of directory 1 is copied over directory 2's",
       .Runs = AllModes,
       .One = {{"a.txt", "new", T1}},
       .Two = {{"a.txt", "old", T0}},
       .Pass1 = {"a.txt: Copying file to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "new", T1, "0x0"}},
       .TwoAfter = {{"a.txt", "new", T1, "0x0"}}},
      {.Name = "older file of directory 1 gets the newer one copied back",
       .Runs = {{"/MS"}, {"/PP"}},
       .One = {{"a.txt", "old", T0}},
       .Two = {{"a.txt", "new", T1}},
       .Pass1 = {"a.txt: Copying file back to {1}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "new", T1, "0x0"}},
       .TwoAfter = {{"a.txt", "new", T1, "0x0"}}},
      {.Name = "older file of directory 1 still wins in Absolute mode",
       .Runs = {{"/ABS"}},
       .One = {{"a.txt", "old", T0}},
       .Two = {{"a.txt", "new", T1}},
       .Pass1 = {"a.txt: Copying older file to Slave directory... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "old", T0, "0x0"}},
       .TwoAfter = {{"a.txt", "old", T0, "0x0"}}},
      {.Name = "same time, different sizes: directory 1's file wins, though smaller",
       .Runs = AllModes,
       .One = {{"a.txt", "1", T0}},
       .Two = {{"a.txt", "longer", T0}},
       .Pass1 = {"a.txt: Copying file to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "1", T0, "0x0"}},
       .TwoAfter = {{"a.txt", "1", T0, "0x0"}}},
      {.Name = "only the archive bit differs: both lose it",
       .Runs = AllModes,
       .One = {{"a.txt", "same", T0, "0x0"}},
       .Two = {{"a.txt", "same", T0}},
       .Pass1 = {"a.txt: Copying file attributes to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "same", T0, "0x0"}},
       .TwoAfter = {{"a.txt", "same", T0, "0x0"}}},
      {.Name = "hidden and read-only in directory 1 go to directory 2's copy",
       .Runs = AllModes,
       .One = {{"a.txt", "same", T0, "0x23"}},
       .Two = {{"a.txt", "same", T0}},
       .Pass1 = {"a.txt: Copying file attributes to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "same", T0, "0x3"}},
       .TwoAfter = {{"a.txt", "same", T0, "0x3"}}},
      {.Name = "equal files whose names differ in letter case: directory 2's is renamed",
       .Runs = AllModes,
       .One = {{"Report.doc", "r", T0}},
       .Two = {{"REPORT.DOC", "r", T0}},
       .Pass1 = {"Report.doc: Renaming file in {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"Report.doc", "r", T0}},
       .TwoAfter = {{"Report.doc", "r", T0}}},
      {.Name = "equal files of equal names: nothing is written",
       .Runs = AllModes,
       .One = {{"a.txt", "same", T0}},
       .Two = {{"a.txt", "same", T0}},
       .Pass1 = {},
       .Pass2 = TTextLines{},
       .Total = 0,
       .OneAfter = {{"a.txt", "same", T0}},
       .TwoAfter = {{"a.txt", "same", T0}}},
      {.Name = "file only in directory 1 is copied",
       .Runs = AllModes,
       .One = {{"n.txt", "n", T0}},
       .Two = {},
       .Pass1 = {"n.txt: Copying new file to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"n.txt", "n", T0, "0x0"}},
       .TwoAfter = {{"n.txt", "n", T0, "0x0"}}},
      {.Name = "directory only in directory 1 is created before what it holds",
       .Runs = AllModes,
       .One = {{"d/"}, {"d/e/"}, {"d/e/f.txt", "f", T0}, {"d/g.txt", "g", T0}},
       .Two = {},
       .Pass1 = {"d: Creating directory in {2}... done.",
                 "d\\e: Creating directory in {2}... done.",
                 "d\\g.txt: Copying new file to {2}... done.",
                 "d\\e\\f.txt: Copying new file to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 4,
       .OneAfter = {{"d/"}, {"d/e/"}, {"d/e/f.txt", "f", T0, "0x0"}, {"d/g.txt", "g", T0, "0x0"}},
       .TwoAfter = {{"d/"}, {"d/e/"}, {"d/e/f.txt", "f", T0, "0x0"}, {"d/g.txt", "g", T0, "0x0"}}},
      {.Name = "directory names differing in letter case, and a file below them",
       .Runs = AllModes,
       .One = {{"Data/"}, {"Data/X.txt", "x", T0}},
       .Two = {{"DATA/"}, {"DATA/x.TXT", "x", T0}},
       .Pass1 = {"Data: Renaming directory in {2}... done.",
                 "Data\\X.txt: Renaming file in {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 2,
       .OneAfter = {{"Data/"}, {"Data/X.txt", "x", T0}},
       .TwoAfter = {{"Data/"}, {"Data/X.txt", "x", T0}}},
      {.Name = "file only in directory 2 is copied to directory 1 in Peer-peer mode",
       .Runs = {{"/PP"}},
       .One = {},
       .Two = {{"o.txt", "o", T0}},
       .Pass1 = {},
       .Pass2 = TTextLines{"o.txt: Copying new file to Directory 1... done."},
       .Total = 1,
       .OneAfter = {{"o.txt", "o", T0, "0x0"}},
       .TwoAfter = {{"o.txt", "o", T0, "0x0"}}},
      {.Name = "file only in directory 2 is deleted in the master-slave modes",
       .Runs = MasterSlaveModes,
       .One = {},
       .Two = {{"o.txt", "o", T0}},
       .Pass1 = {},
       .Pass2 = TTextLines{"o.txt: Deleting file in Slave directory... done."},
       .Total = 1,
       .OneAfter = {},
       .TwoAfter = {}},
      {.Name = "directory only in directory 2 is created in directory 1 first (Peer-peer)",
       .Runs = {{"/PP"}},
       .One = {},
       .Two = {{"new/"}, {"new/c.txt", "c", T0}},
       .Pass1 = {},
       .Pass2 = TTextLines{"new: Creating directory in Directory 1... done.",
                           "new\\c.txt: Copying new file to Directory 1... done."},
       .Total = 2,
       .OneAfter = {{"new/"}, {"new/c.txt", "c", T0, "0x0"}},
       .TwoAfter = {{"new/"}, {"new/c.txt", "c", T0, "0x0"}}},
      {.Name = "directory only in directory 2 goes from the bottom up (master-slave)",
       .Runs = MasterSlaveModes,
       .One = {},
       .Two = {{"old/"}, {"old/a.txt", "a", T0}, {"old/sub/"}, {"old/sub/b.txt", "b", T0}},
       .Pass1 = {},
       .Pass2 = TTextLines{"old\\sub\\b.txt: Deleting file in Slave directory... done.",
                           "old\\sub: Removing directory in Slave directory... done.",
                           "old\\a.txt: Deleting file in Slave directory... done.",
                           "old: Removing directory in Slave directory... done."},
       .Total = 4,
       .OneAfter = {},
       .TwoAfter = {}},
      // The orphans keep the spelling of the scan; the renamed directory
      // still leads to them.
      {.Name = "orphans below a directory whose letter case was corrected",
       .Runs = MasterSlaveModes,
       .One = {{"Data/"}},
       .Two = {{"DATA/"}, {"DATA/old.txt", "o", T0}, {"DATA/sub/"}},
       .Pass1 = {"Data: Renaming directory in Slave directory... done."},
       .Pass2 = TTextLines{"DATA\\sub: Removing directory in Slave directory... done.",
                           "DATA\\old.txt: Deleting file in Slave directory... done."},
       .Total = 3,
       .OneAfter = {{"Data/"}},
       .TwoAfter = {{"Data/"}}},
      {.Name = "two empty trees", .Runs = AllModes, .Pass2 = TTextLines{}},
  };
  // SCOPED_TRACE in RunCase names the row and switches, so a failing row can be told apart and the
  // rows after it still run.
  for (const auto& Case : Cases) {
    RunCase(Case);
  }
}

// A read-only file is overwritten or deleted only with /F, and a directory
// that keeps a skipped file is itself skipped.
TEST(Sync, ReadOnlyFilesAreLeftAloneUnlessForced) {
  // The read-only bit of the file about to be replaced or deleted decides whether it is skipped;
  // that of the source does not, so a new file from a read-only source needs no /F. After a forced
  // copy the bit comes from the source alone: 0x21 over 0x21 ends as 0x1 on both sides, while a
  // writable source over 0x21 ends as 0x0. In the first row only the renaming counts towards the
  // total, and the target keeps its old contents, time and 0x21 under the new name.
  const std::vector<TCase> Cases = {
      {.Name = "read-only target is skipped, its letter case still corrected",
       .Runs = AllModes,
       .One = {{"A.txt", "new", T1}},
       .Two = {{"a.txt", "old", T0, "0x21"}},
       .Pass1 = {"A.txt: Copying file to {2}... skipping read-only.",
                 "A.txt: Renaming file in {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"A.txt", "new", T1}},
       .TwoAfter = {{"A.txt", "old", T0, "0x21"}},
       .Settles = false},
      {.Name = "read-only target is overwritten with /F",
       .Runs = {{"/MS", "/F"}, {"/PP", "/F"}},
       .One = {{"a.txt", "new", T1}},
       .Two = {{"a.txt", "old", T0, "0x21"}},
       .Pass1 = {"a.txt: Copying file to {2}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "new", T1, "0x0"}},
       .TwoAfter = {{"a.txt", "new", T1, "0x0"}}},
      {.Name = "read-only source over a read-only target with /F: both end read-only",
       .Runs = {{"/MS", "/F"}},
       .One = {{"a.txt", "new", T1, "0x21"}},
       .Two = {{"a.txt", "old", T0, "0x21"}},
       .Pass1 = {"a.txt: Copying file to Slave directory... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "new", T1, "0x1"}},
       .TwoAfter = {{"a.txt", "new", T1, "0x1"}}},
      {.Name = "copy back onto a read-only file of directory 1 is skipped",
       .Runs = {{"/MS"}, {"/PP"}},
       .One = {{"a.txt", "old", T0, "0x21"}},
       .Two = {{"a.txt", "new", T1}},
       .Pass1 = {"a.txt: Copying file back to {1}... skipping read-only."},
       .Pass2 = TTextLines{},
       .Total = 0,
       .OneAfter = {{"a.txt", "old", T0, "0x21"}},
       .TwoAfter = {{"a.txt", "new", T1}},
       .Settles = false},
      {.Name = "copy back onto a read-only file of directory 1 with /F",
       .Runs = {{"/MS", "/F"}, {"/PP", "/F"}},
       .One = {{"a.txt", "old", T0, "0x21"}},
       .Two = {{"a.txt", "new", T1}},
       .Pass1 = {"a.txt: Copying file back to {1}... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"a.txt", "new", T1, "0x0"}},
       .TwoAfter = {{"a.txt", "new", T1, "0x0"}}},
      {.Name = "new file from a read-only source is copied and stays read-only",
       .Runs = {{"/MS"}, {"/MS", "/F"}},
       .One = {{"n.txt", "n", T0, "0x21"}},
       .Two = {},
       .Pass1 = {"n.txt: Copying new file to Slave directory... done."},
       .Pass2 = TTextLines{},
       .Total = 1,
       .OneAfter = {{"n.txt", "n", T0, "0x1"}},
       .TwoAfter = {{"n.txt", "n", T0, "0x1"}}},
      {.Name = "read-only orphan is skipped, and so is the directory it keeps",
       .Runs = MasterSlaveModes,
       .One = {},
       .Two = {{"old/"}, {"old/r.txt", "r", T0, "0x21"}},
       .Pass1 = {},
       .Pass2 = TTextLines{"old\\r.txt: Deleting file in Slave directory... skipping read-only.",
                           "old: Removing directory in Slave directory... skipped."},
       .Total = 0,
       .OneAfter = {},
       .TwoAfter = {{"old/"}, {"old/r.txt", "r", T0, "0x21"}},
       .Settles = false},
      {.Name = "read-only orphan with /F is deleted, then its directory",
       .Runs = {{"/MS", "/F"}, {"/ABS", "/F"}},
       .One = {},
       .Two = {{"old/"}, {"old/r.txt", "r", T0, "0x21"}},
       .Pass1 = {},
       .Pass2 = TTextLines{"old\\r.txt: Deleting file in Slave directory... done.",
                           "old: Removing directory in Slave directory... done."},
       .Total = 2,
       .OneAfter = {},
       .TwoAfter = {}},
  };
  for (const auto& Case : Cases) {
    RunCase(Case);
  }
}

// /X writes the lines of a real run, changes nothing and totals 0. The
// differences: a read-only file is not skipped, a copy that is not made is
// followed by the letter-case correction, and an orphan directory that held
// anything at the scan is skipped, with /F too.
TEST(Sync, SimulationWritesTheActionsAndChangesNothing) {
  // Case.txt is both newer and spelled differently from its partner, so a single pair brings out
  // the copy line and the letter-case line after it. The new directory nd checks that a file is
  // still reported below a directory that was never really created.
  const TTree One = {{"Case.txt", "new", T1}, {"n.txt", "n", T0}, {"nd/"}, {"nd/f.txt", "f", T0}};
  // CASE.TXT and gone/r.txt are read-only so that the rows show no "skipping read-only" line in a
  // simulation. The directory gone holds two entries and gone/empty none, which separates the
  // skipped directory from the one reported as removed.
  const TTree Two = {
      {"CASE.TXT", "old", T0, "0x21"}, {"gone/"}, {"gone/empty/"}, {"gone/r.txt", "r", T0, "0x21"}};
  // Both switch sets must give the same lines. /F changes nothing here, and because Case.txt is
  // newer in directory 1, /ABS writes the ordinary copy line and not the one for an older file.
  // The starting trees serve as the final ones, and a repeated simulation would write all the
  // lines again, so the row does not settle.
  RunCase({.Name = "simulation",
           .Runs = {{"/MS", "/X"}, {"/ABS", "/X", "/F"}},
           .One = One,
           .Two = Two,
           .Pass1 = {"Case.txt: Copying file to Slave directory... done.",
                     "Case.txt: Renaming file in Slave directory... done.",
                     "n.txt: Copying new file to Slave directory... done.",
                     "nd: Creating directory in Slave directory... done.",
                     "nd\\f.txt: Copying new file to Slave directory... done."},
           .Pass2 = TTextLines{"gone\\r.txt: Deleting file in Slave directory... done.",
                               "gone\\empty: Removing directory in Slave directory... done.",
                               "gone: Removing directory in Slave directory... skipped."},
           .Total = 0,
           .OneAfter = One,
           .TwoAfter = Two,
           .Settles = false});
  // With no mode switch the run is expected to work as Peer-peer. Directory 2's orphans are then
  // copied to directory 1, so pass 2 goes from the top down, with gone created before what it
  // holds, and no directory is skipped for having contents.
  RunCase({.Name = "simulation, Peer-peer",
           .Runs = {{"/X"}},
           .One = One,
           .Two = Two,
           .Pass1 = {"Case.txt: Copying file to Directory 2... done.",
                     "Case.txt: Renaming file in Directory 2... done.",
                     "n.txt: Copying new file to Directory 2... done.",
                     "nd: Creating directory in Directory 2... done.",
                     "nd\\f.txt: Copying new file to Directory 2... done."},
           .Pass2 = TTextLines{"gone: Creating directory in Directory 1... done.",
                               "gone\\empty: Creating directory in Directory 1... done.",
                               "gone\\r.txt: Copying new file to Directory 1... done."},
           .Total = 0,
           .OneAfter = One,
           .TwoAfter = Two,
           .Settles = false});
}

// /1 stops after the first pass: directory 2's orphans stay in every mode.
TEST(Sync, FirstPhaseOnlyLeavesDirectory2sOrphansAlone) {
  // The row settles although the trees still differ: on the second run a.txt is equal on both
  // sides, and o.txt and old/ belong to the pass that /1 leaves out, so they are neither reported
  // nor counted.
  RunCase({.Name = "first phase only",
           .Runs = {{"/MS", "/1"}, {"/ABS", "/1"}, {"/PP", "/1"}},
           .One = {{"a.txt", "a", T0}},
           .Two = {{"o.txt", "o", T0}, {"old/"}},
           .Pass1 = {"a.txt: Copying new file to {2}... done."},
           .Pass2 = std::nullopt,
           .Total = 1,
           .OneAfter = {{"a.txt", "a", T0, "0x0"}},
           .TwoAfter = {{"a.txt", "a", T0, "0x0"}, {"o.txt", "o", T0}, {"old/"}}});
}

// /Q1 leaves out exactly the renaming and the attribute lines; what is done
// stays the same.
TEST(Sync, QuietModeLeavesOutOnlyRenamingAndAttributeLines) {
  // Together with Two below, every top-level entry calls for a different action, so each kind of
  // line that /Q1 could touch appears once, beside lines it must keep. Dir/f.txt is equal on both
  // sides and must stay silent although its directory is renamed.
  const TTree One = {{"Dir/"},
                     {"Dir/f.txt", "f", T0},
                     {"attr.txt", "s", T0, "0x0"},
                     {"copy.txt", "new", T1},
                     {"name.txt", "n", T0},
                     {"new.txt", "w", T0}};
  const TTree Two = {{"DIR/"},
                     {"DIR/f.txt", "f", T0},
                     {"attr.txt", "s", T0},
                     {"copy.txt", "old", T0},
                     {"NAME.TXT", "n", T0},
                     {"orphan.txt", "o", T0}};
  // The lines follow the case-folded name order, which puts Dir between copy.txt and name.txt,
  // unlike the tree lists, where it stands first.
  const TTextLines Pass1 = {"attr.txt: Copying file attributes to Slave directory... done.",
                            "copy.txt: Copying file to Slave directory... done.",
                            "Dir: Renaming directory in Slave directory... done.",
                            "name.txt: Renaming file in Slave directory... done.",
                            "new.txt: Copying new file to Slave directory... done."};
  const TTextLines Pass2 = {"orphan.txt: Deleting file in Slave directory... done."};
  // Serves for both directories, since a master-slave run without skipped files ends with equal
  // trees. Only the copied files and attr.txt are without the archive bit; name.txt and Dir/f.txt
  // keep theirs because no contents or attributes were written for them.
  const TTree After = {{"Dir/"},
                       {"Dir/f.txt", "f", T0},
                       {"attr.txt", "s", T0, "0x0"},
                       {"copy.txt", "new", T1, "0x0"},
                       {"name.txt", "n", T0},
                       {"new.txt", "w", T0, "0x0"}};
  // The total of 6 is the five actions of pass 1 plus the deleted orphan.
  TCase Loud = {.Name = "full output",
                .Runs = {{"/MS"}},
                .One = One,
                .Two = Two,
                .Pass1 = Pass1,
                .Pass2 = Pass2,
                .Total = 6,
                .OneAfter = After,
                .TwoAfter = After};
  RunCase(Loud);

  // Copied from the loud case so that the total of 6 and the final trees remain the expected ones:
  // the actions whose lines are left out must still be done and counted.
  TCase Quiet = Loud;
  Quiet.Name = "quiet";
  Quiet.Runs = {{"/MS", "/Q1"}};
  // The colon and spaces tie each match to the action text after the path. "Copying file
  // attributes" must be matched in full, as a shorter "Copying file" would also remove the line
  // for copy.txt.
  std::erase_if(Quiet.Pass1, [](const std::string& Line) {
    return Line.find(": Renaming ") != std::string::npos ||
           Line.find(": Copying file attributes ") != std::string::npos;
  });
  // Guards the filter above: of five lines only those for copy.txt and new.txt may remain. If the
  // wording of the lines changed and the filter no longer matched, the quiet case would otherwise
  // expect the full output.
  ASSERT_EQ(Quiet.Pass1.size(), 2U);
  RunCase(Quiet);
}

// A file facing a directory of the same path stops the run at once, with no
// line end before the error (no progress line is open) and no hint line;
// what was done before stays done.
TEST(Sync, AFileFacingADirectoryEndsTheRun) {
  // A smaller row than TCase, since the run ends during pass 1: there is no second pass, no total
  // and no repeated run to describe. Pass1 includes the error line itself.
  struct TMismatch {
    std::string Name;
    TSwitches Switches;
    TTree One;
    TTree Two;
    TTextLines Pass1;
    TTree TwoAfter;
  };
  // In the first row a.txt comes before x in name order, so it is already copied, with its archive
  // bit cleared, when the run stops. In the second the clash lies one level down, which shows that
  // the error gives the path relative to the trees, with a backslash.
  const std::vector<TMismatch> Cases = {
      {"directory 1 holds a directory, directory 2 a file",
       {"/MS"},
       {{"a.txt", "a", T0}, {"x/"}},
       {{"x", "file", T0}},
       {"a.txt: Copying new file to Slave directory... done.",
        "Error: Cannot synchronise a directory and a file: x"},
       {{"a.txt", "a", T0, "0x0"}, {"x", "file", T0}}},
      {"directory 1 holds a file, directory 2 a directory",
       {"/PP"},
       {{"sub/"}, {"sub/x", "file", T0}},
       {{"sub/"}, {"sub/x/"}},
       {"Error: Cannot synchronise a directory and a file: sub\\x"},
       {{"sub/"}, {"sub/x/"}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (!fx::TreesCanBeMade(Case.Name, {Case.One, Case.Two, Case.TwoAfter})) {
      continue;
    }
    fx::TSyncTrees Trees(Case.One, Case.Two);
    const auto Run = Trees.Run(Case.Switches);
    // No total is expected, because the run stops before it would write one. RunCase cannot be
    // used for these rows, as it requires exit code 0.
    EXPECT_EQ(Run.Out, Trees.Expected(Case.Switches, {Case.Pass1}, std::nullopt));
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Trees.Two(), Case.TwoAfter);
  }
}

// Every file of a large directory new to the slave: each copy first makes
// sure that no entry of its name is there in another letter case. With the
// directory's listing kept current by change notification the slave
// directory is read once for all of them; without notification once for
// each; the run is the same either way.
TEST(Sync, ManyNewFilesInOneDirectoryAreCopiedWithoutReadingItForEach) {
  // Large enough to tell one read of the directory for all files from one read for each file, even
  // with the small allowance in the limits below.
  constexpr std::size_t Files = 60;
  TTree One;
  TTree TwoAfter;
  TTextLines Pass1;
  for (std::size_t I = 0; I < Files; ++I) {
    char Name[16];
    // Padding to three digits makes name order equal to number order, so the lines can be
    // collected in the order of the loop. Without it f10.txt would sort before f2.txt. A name such
    // as f059.txt takes 9 bytes with its terminator, which fits the buffer.
    std::snprintf(Name, sizeof Name, "f%03zu.txt", I);
    One.push_back({Name, "n", T0});
    TwoAfter.push_back({Name, "n", T0, "0x0"});
    Pass1.push_back(std::string(Name) + ": Copying new file to Slave directory... done.");
  }
  // The traced call that opens the slave directory for reading; the final * accepts any result.
  // The path must agree with FAULT_TRACE_PATH below, or no call would be counted.
  const std::string Read = "openat({two}/., O_RDONLY|O_DIRECTORY|O_CLOEXEC) = *";
  // The rows are filled by position, with the upper limit before the lower. Without notification
  // 60 to 62 reads are accepted, and with it 1 or 2. The lower limit also shows that the trace was
  // working, since a count of 0 would meet any upper limit.
  const struct {
    const char* What;
    std::vector<std::string> Fault;
    std::size_t MostReads;
    std::size_t LeastReads;
  } Cases[] = {
      {"no change notification",
       {"FAULT_CALL=inotify_init1", "FAULT_ERRNO=ENOSYS"},
       Files + 2,
       Files},
      {"listing kept", {}, 2, 1},
  };
  if (!fx::TreesCanBeMade("many new files", {One, TwoAfter})) {
    return;
  }
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees(One, {});
    // Asked only for the row without a fault, and about the very directory the run will use.
    // GTEST_SKIP leaves the whole test, not just this turn of the loop, so this row has to stay
    // last for the other to be checked first.
    if (Case.Fault.empty() && !fx::KeepsListingsCurrent(Trees.HostTwo())) {
      GTEST_SKIP() << fx::NoCurrentListings;
    }
    // Tracing is added in both rows, so the reads are counted in the same way whether or not a
    // call is made to fail.
    std::vector<std::string> Settings = Case.Fault;
    Settings.insert(Settings.end(), {"FAULT_TRACE=openat", "FAULT_TRACE_PATH={two}/."});
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv(Settings, {"/ABS"});
    const auto Run = Trees.Run({"/ABS"}, Options);
    EXPECT_EQ(Run.ExitCode, 0);
    // The empty second element stands for a pass 2 that ran without finding an orphan. Output and
    // final tree are the same for both rows; only the number of reads may differ.
    EXPECT_EQ(Run.Out, Trees.Expected({"/ABS"}, {Pass1, {}}, Files));
    EXPECT_EQ(Trees.Two(), TwoAfter);
    const std::size_t Reads = Trees.RecordedTimes(Read);
    EXPECT_LE(Reads, Case.MostReads);
    EXPECT_GE(Reads, Case.LeastReads);
  }
}

} // namespace
