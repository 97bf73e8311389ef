// Actions that fail for real: a read-only directory (the run is made as an
// unprivileged user, since root passes every permission check), and, through
// the fault-injection library, a full disk, a file that vanishes or appears
// between the scan and the action, and a rename that fails half-way. Each
// ends the run at once with its "Error: " line and the system's reason after
// a bare line end, exit code 1, and leaves every file either as it was or
// completely replaced, with no temporary name behind.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

namespace {

using fx::TNode;
using fx::TSwitches;
using fx::TTextLines;
using fx::TTree;

using fx::T0;
using fx::T1;

struct TFailure {
  std::string Name{};
  TSwitches Switches{};
  TTree One{};
  TTree Two{};
  bool AsUnprivileged = false;      // for a permission that root would not be refused
  std::vector<std::string> Fault{}; // FAULT_ settings; "{one}" and "{two}" are the host trees
  std::vector<std::string> Fired{}; // events of the fault library's log that show it acted
  std::vector<TTextLines> Passes{}; // up to the error
  TTree OneAfter{};
  TTree TwoAfter{};
};

void RunFailure(const TFailure& Case) {
  SCOPED_TRACE(Case.Name);
  fx::TSyncTrees Trees(Case.One, Case.Two);
  fx::TRunOptions Options;
  if (Case.AsUnprivileged) {
    fx::GiveToUnprivileged(Trees.Root());
    Options.AsUnprivileged = true;
  }
  if (!Case.Fault.empty()) {
    Options.Env = Trees.FaultRunEnv(Case.Fault, Case.Switches);
  }
  const auto Run = Trees.Run(Case.Switches, Options);
  EXPECT_EQ(Run.Out, Trees.Expected(Case.Switches, Case.Passes, std::nullopt));
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Trees.One(), Case.OneAfter);
  EXPECT_EQ(Trees.Two(), Case.TwoAfter);
  // A fault row must show that its fault fired.
  EXPECT_EQ(Case.Fault.empty(), Case.Fired.empty());
  EXPECT_TRUE(Trees.Recorded(Case.Fired));
}

// Every action in a directory that may not be written.
TEST(SyncFailures, ActionsInAReadOnlyDirectoryEndTheRun) {
  const std::string Denied = fx::SystemMessageLine(EACCES);
  const std::vector<TFailure> Cases = {
      {.Name = "new file",
       .Switches = {"/PP"},
       .One = {{"p/"}, {"p/n.txt", "n", T0}},
       .Two = {{"p/", "", 0, "0x1"}},
       .AsUnprivileged = true,
       .Passes = {{"p\\n.txt: Copying new file to Directory 2... ",
                   "Error: Could not copy file: {D1}\\p\\n.txt", Denied}},
       .OneAfter = {{"p/"}, {"p/n.txt", "n", T0}},
       .TwoAfter = {{"p/", "", 0, "0x1"}}},
      {.Name = "copy over a file",
       .Switches = {"/MS"},
       .One = {{"p/"}, {"p/a.txt", "new", T1}},
       .Two = {{"p/", "", 0, "0x1"}, {"p/a.txt", "old", T0}},
       .AsUnprivileged = true,
       .Passes = {{"p\\a.txt: Copying file to Slave directory... ",
                   "Error: Could not copy file: {D1}\\p\\a.txt", Denied}},
       .OneAfter = {{"p/"}, {"p/a.txt", "new", T1}},
       .TwoAfter = {{"p/", "", 0, "0x1"}, {"p/a.txt", "old", T0}}},
      {.Name = "new directory",
       .Switches = {"/MS"},
       .One = {{"p/"}, {"p/d/"}},
       .Two = {{"p/", "", 0, "0x1"}},
       .AsUnprivileged = true,
       .Passes = {{"p\\d: Creating directory in Slave directory... ",
                   "Error: Could not create directory: {D2}\\p\\d", Denied}},
       .OneAfter = {{"p/"}, {"p/d/"}},
       .TwoAfter = {{"p/", "", 0, "0x1"}}},
      {.Name = "orphan file",
       .Switches = {"/MS"},
       .One = {{"p/"}},
       .Two = {{"p/", "", 0, "0x1"}, {"p/o.txt", "o", T0}},
       .AsUnprivileged = true,
       .Passes = {{},
                  {"p\\o.txt: Deleting file in Slave directory... ",
                   "Error: Could not delete file: {D2}\\p\\o.txt", Denied}},
       .OneAfter = {{"p/"}},
       .TwoAfter = {{"p/", "", 0, "0x1"}, {"p/o.txt", "o", T0}}},
      {.Name = "orphan directory",
       .Switches = {"/ABS"},
       .One = {{"p/"}},
       .Two = {{"p/", "", 0, "0x1"}, {"p/e/"}},
       .AsUnprivileged = true,
       .Passes = {{},
                  {"p\\e: Removing directory in Slave directory... ",
                   "Error: Could not remove directory: {D2}\\p\\e", Denied}},
       .OneAfter = {{"p/"}},
       .TwoAfter = {{"p/", "", 0, "0x1"}, {"p/e/"}}},
      {.Name = "letter case of a file",
       .Switches = {"/MS"},
       .One = {{"p/"}, {"p/Name.txt", "n", T0}},
       .Two = {{"p/", "", 0, "0x1"}, {"p/NAME.TXT", "n", T0}},
       .AsUnprivileged = true,
       .Passes = {{"p\\Name.txt: Renaming file in Slave directory... ",
                   "Error: Could not rename file: {D2}\\p\\NAME.TXT", Denied}},
       .OneAfter = {{"p/"}, {"p/Name.txt", "n", T0}},
       .TwoAfter = {{"p/", "", 0, "0x1"}, {"p/NAME.TXT", "n", T0}}},
      // Quiet: no progress line is open, so the line end leaves an empty line.
      {.Name = "letter case of a directory, quiet",
       .Switches = {"/MS", "/Q1"},
       .One = {{"p/"}, {"p/Data/"}},
       .Two = {{"p/", "", 0, "0x1"}, {"p/DATA/"}},
       .AsUnprivileged = true,
       .Passes = {{"", "Error: Could not rename directory: {D2}\\p\\DATA", Denied}},
       .OneAfter = {{"p/"}, {"p/Data/"}},
       .TwoAfter = {{"p/", "", 0, "0x1"}, {"p/DATA/"}}},
  };
  for (const auto& Case : Cases) {
    RunFailure(Case);
  }
}

// Conditions that cannot be made on demand, made by the fault-injection
// library: a full disk, an error writing attributes, files that vanish or
// appear after the scan.
TEST(SyncFailures, FailuresAfterTheScanEndTheRunLeavingFilesWhole) {
  const std::vector<TFailure> Cases = {
      // Whichever way the file system copies (a clone, an in-kernel copy or
      // plain writes), the first step into directory 2 finds it full.
      {.Name = "disk full while copying over a file",
       .Switches = {"/MS"},
       .One = {{"a.txt", "new contents", T1}},
       .Two = {{"a.txt", "old", T0}},
       .Fault = {"FAULT_CALL=ioctl,copy_file_range,write", "FAULT_PATH={two}/",
                 "FAULT_ERRNO=ENOSPC"},
       .Fired = {"*{two}/* = -1 ENOSPC (injected)"},
       .Passes = {{"a.txt: Copying file to Slave directory... ",
                   "Error: Could not copy file: {D1}\\a.txt", fx::SystemMessageLine(ENOSPC)}},
       .OneAfter = {{"a.txt", "new contents", T1}},
       .TwoAfter = {{"a.txt", "old", T0}}},
      {.Name = "disk full while copying a new file",
       .Switches = {"/PP"},
       .One = {{"n.txt", "new contents", T0}},
       .Two = {},
       .Fault = {"FAULT_CALL=ioctl,copy_file_range,write", "FAULT_PATH={two}/",
                 "FAULT_ERRNO=ENOSPC"},
       .Fired = {"*{two}/* = -1 ENOSPC (injected)"},
       .Passes = {{"n.txt: Copying new file to Directory 2... ",
                   "Error: Could not copy file: {D1}\\n.txt", fx::SystemMessageLine(ENOSPC)}},
       .OneAfter = {{"n.txt", "new contents", T0}},
       .TwoAfter = {}},
      {.Name = "source vanishes before it is copied",
       .Switches = {"/MS"},
       .One = {{"a.txt", "new", T1}},
       .Two = {{"a.txt", "old", T0}},
       .Fault = {"FAULT_CALL=open,openat", "FAULT_PATH={one}/a.txt", "FAULT_REMOVE={one}/a.txt"},
       .Fired = {"removed {one}/a.txt", "open*({one}/a.txt, *) = -1 ENOENT"},
       .Passes = {{"a.txt: Copying file to Slave directory... ",
                   "Error: Could not copy file: {D1}\\a.txt", fx::SystemMessageLine(ENOENT)}},
       .OneAfter = {},
       .TwoAfter = {{"a.txt", "old", T0}}},
      {.Name = "orphan vanishes before it is deleted",
       .Switches = {"/MS"},
       .One = {},
       .Two = {{"o.txt", "o", T0}},
       .Fault = {"FAULT_CALL=unlinkat", "FAULT_PATH={two}/o.txt", "FAULT_REMOVE={two}/o.txt"},
       .Fired = {"removed {two}/o.txt", "unlinkat({two}/o.txt, *) = -1 ENOENT"},
       .Passes = {{},
                  {"o.txt: Deleting file in Slave directory... ",
                   "Error: Could not delete file: {D2}\\o.txt", fx::SystemMessageLine(ENOENT)}},
       .OneAfter = {},
       .TwoAfter = {}},
      // A new file is never copied over an entry that has appeared at its
      // path since the scan.
      {.Name = "file appears where a new file is to go",
       .Switches = {"/MS"},
       .One = {{"n.txt", "n", T0}},
       .Two = {},
       .Fault = {"FAULT_CALL=fstatat", "FAULT_PATH={two}/n.txt", "FAULT_CREATE={two}/n.txt",
                 "FAULT_CREATE_MTIME=" + std::to_string(T1)},
       .Fired = {"created {two}/n.txt", "fstatat({two}/n.txt, *) = 0"},
       .Passes = {{"n.txt: Copying new file to Slave directory... ",
                   "Error: Could not copy file: {D1}\\n.txt", fx::SystemMessageLine(EEXIST)}},
       .OneAfter = {{"n.txt", "n", T0}},
       .TwoAfter = {{"n.txt", "late", T1}}},
      // With /F a directory that still holds anything after its contents
      // went ends the run, without a system message.
      {.Name = "file appears in an orphan directory being emptied",
       .Switches = {"/MS", "/F"},
       .One = {},
       .Two = {{"old/"}, {"old/f.txt", "f", T0}},
       .Fault = {"FAULT_CALL=unlinkat", "FAULT_PATH={two}/old/f.txt",
                 "FAULT_CREATE={two}/old/late.txt", "FAULT_CREATE_MTIME=" + std::to_string(T1)},
       .Fired = {"created {two}/old/late.txt", "unlinkat({two}/old/f.txt, *) = 0"},
       .Passes = {{},
                  {"old\\f.txt: Deleting file in Slave directory... done.",
                   "old: Removing directory in Slave directory... ",
                   "Error: Directory not empty: {D2}\\old"}},
       .OneAfter = {},
       .TwoAfter = {{"old/"}, {"old/late.txt", "late", T1}}},
      // The attribute step writes directory 1's file first, then directory
      // 2's; under /Q1 the error follows an empty line.
      {.Name = "attributes cannot be written, quiet",
       .Switches = {"/MS", "/Q1"},
       .One = {{"a.txt", "s", T0, "0x0"}},
       .Two = {{"a.txt", "s", T0}},
       .Fault = {"FAULT_CALL=fsetxattr", "FAULT_PATH={two}/a.txt", "FAULT_ERRNO=EIO"},
       .Fired = {"fsetxattr({two}/a.txt, *) = -1 EIO (injected)"},
       .Passes = {{"", "Error: Could not change file attributes: {D2}\\a.txt",
                   fx::SystemMessageLine(EIO)}},
       .OneAfter = {{"a.txt", "s", T0, "0x0"}},
       .TwoAfter = {{"a.txt", "s", T0}}},
      {.Name = "attributes of a new copy cannot be written: the copy stays",
       .Switches = {"/MS"},
       .One = {{"n.txt", "n", T0, "0x20"}},
       .Two = {},
       // The copy takes the source's stored text first; the write that fails
       // is the next, on the copy's own descriptor, which may be named
       // after the unnamed file it was made as.
       .Fault = {"FAULT_CALL=fsetxattr", "FAULT_PATH={two}/", "FAULT_SKIP=1", "FAULT_ERRNO=EIO"},
       .Fired = {"fsetxattr({two}/*, *) = -1 EIO (injected)"},
       .Passes = {{"n.txt: Copying new file to Slave directory... ",
                   "Error: Could not change file attributes: {D2}\\n.txt",
                   fx::SystemMessageLine(EIO)}},
       .OneAfter = {{"n.txt", "n", T0, "0x0"}},
       .TwoAfter = {{"n.txt", "n", T0}}},
  };
  for (const auto& Case : Cases) {
    if (fx::TreesCanBeMade(Case.Name, {Case.One, Case.Two, Case.OneAfter, Case.TwoAfter})) {
      RunFailure(Case);
    }
  }
}

// The two renames of a letter-case correction: when the first fails nothing
// has moved; when the second fails the entry is moved back to its old name
// before the error is written.
TEST(SyncFailures, AFailedRenameLeavesTheOldName) {
  const std::vector<TFailure> Cases = {
      {.Name = "first rename of a file",
       .Switches = {"/MS"},
       .One = {{"Name.txt", "n", T0}},
       .Two = {{"NAME.TXT", "n", T0}},
       .Fault = {"FAULT_CALL=renameat2", "FAULT_PATH=.$$$", "FAULT_ERRNO=EIO"},
       .Fired = {"renameat2({two}/NAME.TXT, {two}/MV*.$$$, *) = -1 EIO (injected)"},
       .Passes = {{"Name.txt: Renaming file in Slave directory... ",
                   "Error: Could not rename file: {D2}\\NAME.TXT", fx::SystemMessageLine(EIO)}},
       .OneAfter = {{"Name.txt", "n", T0}},
       .TwoAfter = {{"NAME.TXT", "n", T0}}},
      {.Name = "second rename of a file",
       .Switches = {"/MS"},
       .One = {{"Name.txt", "n", T0}},
       .Two = {{"NAME.TXT", "n", T0}},
       .Fault = {"FAULT_CALL=renameat2", "FAULT_PATH=.$$$", "FAULT_SKIP=1", "FAULT_ERRNO=EIO"},
       .Fired = {"renameat2({two}/MV*.$$$, {two}/Name.txt, *) = -1 EIO (injected)"},
       .Passes = {{"Name.txt: Renaming file in Slave directory... ",
                   "Error: Could not rename file: {D2}\\NAME.TXT", fx::SystemMessageLine(EIO)}},
       .OneAfter = {{"Name.txt", "n", T0}},
       .TwoAfter = {{"NAME.TXT", "n", T0}}},
      {.Name = "second rename of a directory",
       .Switches = {"/PP"},
       .One = {{"Data/"}, {"Data/x", "x", T0}},
       .Two = {{"DATA/"}, {"DATA/x", "x", T0}},
       .Fault = {"FAULT_CALL=renameat2", "FAULT_PATH=.$$$", "FAULT_SKIP=1", "FAULT_ERRNO=EIO"},
       .Fired = {"renameat2({two}/MV*.$$$, {two}/Data, *) = -1 EIO (injected)"},
       .Passes = {{"Data: Renaming directory in Directory 2... ",
                   "Error: Could not rename directory: {D2}\\DATA", fx::SystemMessageLine(EIO)}},
       .OneAfter = {{"Data/"}, {"Data/x", "x", T0}},
       .TwoAfter = {{"DATA/"}, {"DATA/x", "x", T0}}},
  };
  for (const auto& Case : Cases) {
    RunFailure(Case);
  }
}

// When the rename back fails too, the entry is found under its temporary
// name: "MV", six upper-case hexadecimal digits and ".$$$".
TEST(SyncFailures, WhenTheRenameBackFailsTooTheEntryKeepsItsTemporaryName) {
  fx::TSyncTrees Trees({{"Name.txt", "n", T0}}, {{"NAME.TXT", "n", T0}});
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv({"FAULT_CALL=renameat2", "FAULT_PATH=.$$$", "FAULT_SKIP=1",
                                   "FAULT_COUNT=2", "FAULT_ERRNO=EIO"},
                                  {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"Name.txt: Renaming file in Slave directory... ",
                                      "Error: Could not rename file: {D2}\\NAME.TXT",
                                      fx::SystemMessageLine(EIO)}},
                                    std::nullopt));
  EXPECT_EQ(Run.ExitCode, 1);
  const TTree Two = Trees.Two();
  ASSERT_EQ(Two.size(), 1U);
  EXPECT_TRUE(std::regex_match(Two[0].Path, std::regex(R"(MV[0-9A-F]{6}\.\$\$\$)"))) << Two[0].Path;
  EXPECT_EQ(Two[0].Contents, "n");
  EXPECT_TRUE(Trees.Recorded({"renameat2({two}/MV*.$$$, {two}/Name.txt, *) = -1 EIO (injected)",
                              "renameat2({two}/MV*.$$$, {two}/NAME.TXT, *) = -1 EIO (injected)"}));
}

} // namespace
