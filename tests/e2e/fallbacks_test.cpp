// The ways the copy and the rename fall back when the file system or the
// system lacks a faster or safer means: no unnamed temporary files, no /proc
// to link one into place through, no rename that refuses to replace, no
// copy inside the kernel, no call that opens a directory below another
// without following links, no call that reads an entry's stored attributes
// relative to its directory, no change notification to keep listings by. Each
// run must give the same trees and output as the usual way and leave no
// temporary name behind, and the fault library's log must show the refused
// call and the calls of the way around it.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fx::TNode;
using fx::TTree;

using fx::T0;
using fx::T1;

TEST(Fallbacks, CopiesAndRenamesComeOutTheSameWhateverIsMissing) {
  // The named temporary files of the copies, and how each takes its name.
  const std::vector<std::string> NamedCopies = {
      "openat({two}/.~mv*-*.tmp, *O_CREAT|O_EXCL*) = *",
      "renameat({two}/.~mv*-*.tmp, {two}/changed.txt) = 0",
      "renameat2({two}/.~mv*-*.tmp, {two}/new.txt, RENAME_NOREPLACE) = 0"};
  const std::vector<std::string> TraceNamedCopies = {"FAULT_TRACE=openat,renameat,renameat2",
                                                     "FAULT_TRACE_PATH={two}/.~mv"};
  const struct {
    const char* What;
    std::vector<std::string> Fault;
    std::vector<std::string> Shows; // events of the fault and of the way around it
  } Cases[] = {
      {"no unnamed files",
       {"FAULT_CALL=openat", "FAULT_FLAGS=O_TMPFILE", "FAULT_ERRNO=EOPNOTSUPP", "FAULT_COUNT=99",
        TraceNamedCopies[0], TraceNamedCopies[1]},
       {"openat({two}/., *O_TMPFILE*) = -1 EOPNOTSUPP (injected)", NamedCopies[0], NamedCopies[1],
        NamedCopies[2]}},
      {"no /proc",
       {"FAULT_CALL=access", "FAULT_PATH=/proc/self/fd", "FAULT_ERRNO=ENOENT", TraceNamedCopies[0],
        TraceNamedCopies[1]},
       {"access(/proc/self/fd, *) = -1 ENOENT (injected)", NamedCopies[0], NamedCopies[1],
        NamedCopies[2]}},
      // Files move by a new link and the removal of the old one; a directory
      // is renamed once nothing is found at the new name.
      {"no rename without replace",
       {"FAULT_CALL=renameat2", "FAULT_ERRNO=EINVAL", "FAULT_COUNT=99",
        "FAULT_TRACE=linkat,unlinkat,fstatat,renameat", "FAULT_TRACE_PATH={two}/"},
       {"linkat({two}/RENAMED.TXT, {two}/MV*.$$$, 0x0) = 0", "unlinkat({two}/RENAMED.TXT, 0x0) = 0",
        "linkat({two}/MV*.$$$, {two}/Renamed.txt, 0x0) = 0", "unlinkat({two}/MV*.$$$, 0x0) = 0",
        "renameat2({two}/CASE, {two}/MV*.$$$, RENAME_NOREPLACE) = -1 EINVAL (injected)",
        "fstatat({two}/MV*.$$$, AT_SYMLINK_NOFOLLOW) = -1 ENOENT",
        "renameat({two}/CASE, {two}/MV*.$$$) = 0", "renameat({two}/MV*.$$$, {two}/Case) = 0"}},
      // Neither that rename nor second links (exFAT): a file's new name is
      // first taken by an empty file made only where nothing is, which the
      // rename then replaces.
      {"no rename without replace and no links",
       {"FAULT_CALL=access,renameat2,linkat", "FAULT_ERRNO=ENOENT,EINVAL,EPERM", "FAULT_COUNT=99",
        "FAULT_TRACE=openat,renameat", "FAULT_TRACE_PATH={two}/"},
       {"access(/proc/self/fd, *) = -1 ENOENT (injected)",
        "linkat({two}/.~mv*-*.tmp, {two}/new.txt, 0x0) = -1 EPERM (injected)",
        "openat({two}/new.txt, *O_CREAT|O_EXCL*) = *",
        "renameat({two}/.~mv*-*.tmp, {two}/new.txt) = 0",
        "openat({two}/MV*.$$$, *O_CREAT|O_EXCL*) = *",
        "renameat({two}/RENAMED.TXT, {two}/MV*.$$$) = 0",
        "openat({two}/Renamed.txt, *O_CREAT|O_EXCL*) = *",
        "renameat({two}/MV*.$$$, {two}/Renamed.txt) = 0"}},
      // Directories below a root are opened one component at a time.
      {"no resolving beneath a directory in one call",
       {"FAULT_CALL=openat2", "FAULT_ERRNO=ENOSYS", "FAULT_COUNT=99", "FAULT_TRACE=openat",
        "FAULT_TRACE_PATH={two}/Case"},
       {"openat2(*/Case, *) = -1 ENOSYS (injected)",
        "openat({two}/Case, O_RDONLY|O_NOFOLLOW|O_CLOEXEC|O_PATH) = *"}},
      // Each entry's stored text is read by its path.
      {"no reading of attributes relative to a directory",
       {"FAULT_CALL=getxattrat", "FAULT_ERRNO=ENOSYS"},
       {"getxattrat(*, user.DOSATTRIB) = -1 ENOSYS (injected)"}},
      // Clones and the in-kernel copy both refused, the contents go through
      // plain reads and writes.
      {"no in-kernel copy",
       {"FAULT_CALL=ioctl,copy_file_range", "FAULT_PATH={two}/", "FAULT_ERRNO=EXDEV",
        "FAULT_COUNT=99", "FAULT_TRACE=read,write", "FAULT_TRACE_PATH={root}/"},
       {"ioctl({two}/*, {one}/*, FICLONE) = -1 EXDEV (injected)",
        "copy_file_range({one}/changed.txt, {two}/*) = -1 EXDEV (injected)",
        "copy_file_range({one}/new.txt, {two}/*) = -1 EXDEV (injected)",
        "read({one}/changed.txt, *) = 5", "read({one}/new.txt, *) = 5", "write({two}/*, 5) = 5"}},
      // Every name not there as written is looked for in a fresh reading of
      // its directory.
      {"no change notification",
       {"FAULT_CALL=inotify_init1", "FAULT_ERRNO=EMFILE"},
       {"inotify_init1() = -1 EMFILE (injected)"}},
      {"no more watches",
       {"FAULT_CALL=inotify_add_watch", "FAULT_ERRNO=ENOSPC", "FAULT_COUNT=99"},
       {"inotify_add_watch(/proc/self/fd/*) = -1 ENOSPC (injected)"}},
      {"none of them", {}, {}},
  };
  const TTree One = {
      {"new.txt", "fresh", T0}, {"same.txt", "same", T0},          {"Case/"},
      {"Case/inner", "in", T0}, {"changed.txt", "newer", T0 + 10}, {"Renamed.txt", "r", T0, "0x0"}};
  const TTree Two = {{"same.TXT", "same", T0, "0x0"},
                     {"CASE/"},
                     {"CASE/inner", "in", T0, "0x0"},
                     {"changed.txt", "older", T0},
                     {"RENAMED.TXT", "r", T0, "0x0"}};
  if (!fx::TreesCanBeMade("every fallback", {One, Two})) {
    return;
  }
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees(One, Two);
    fx::TRunOptions Options;
    if (!Case.Fault.empty()) {
      Options.Env = Trees.FaultRunEnv(Case.Fault, {"/MS"});
    }
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out,
              Trees.Expected({"/MS"},
                             {{"Case: Renaming directory in Slave directory... done.",
                               "changed.txt: Copying file to Slave directory... done.",
                               "new.txt: Copying new file to Slave directory... done.",
                               "Renamed.txt: Renaming file in Slave directory... done.",
                               "same.txt: Copying file attributes to Slave directory... done.",
                               "Case\\inner: Copying file attributes to Slave directory... done."},
                              {}},
                             6));
    const TTree Expected = {{"Case/"},
                            {"Case/inner", "in", T0, "0x0"},
                            {"Renamed.txt", "r", T0, "0x0"},
                            {"changed.txt", "newer", T0 + 10, "0x0"},
                            {"new.txt", "fresh", T0, "0x0"},
                            {"same.TXT", "same", T0, "0x0"}};
    EXPECT_EQ(Trees.Two(), Expected);
    EXPECT_TRUE(Trees.Recorded(Case.Shows));
    // A rename or a link a file system has refused once is not asked of it
    // again.
    EXPECT_LE(Trees.RecordedTimes("renameat2(* (injected)"), 1U);
    EXPECT_LE(Trees.RecordedTimes("linkat(* (injected)"), 1U);
  }
}

} // namespace

// Without the rename that refuses to replace and without second links, a new
// file still never replaces an entry that another program has made at its
// name meanwhile, even after the copy's last look at the name: the copy is
// refused, and that entry and nothing else stays.
TEST(Fallbacks, AnEntryMadeMeanwhileIsKeptWithoutLinks) {
  fx::TSyncTrees Trees({{"new.txt", "fresh", T0}}, {});
  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv(
      {"FAULT_CALL=access,renameat2,linkat", "FAULT_ERRNO=ENOENT,EINVAL,EPERM", "FAULT_COUNT=99",
       "FAULT_CREATE={two}/new.txt", "FAULT_CREATE_CALL=linkat", "FAULT_CREATE_MTIME=1600000010"},
      {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"new.txt: Copying new file to Slave directory... ",
                                      "Error: Could not copy file: {D1}\\new.txt",
                                      "       System message: File exists"}},
                                    std::nullopt));
  EXPECT_TRUE(Trees.Recorded({"linkat({two}/.~mv*-*.tmp, {two}/new.txt, 0x0) = -1 EPERM (injected)",
                              "created {two}/new.txt"}));
  EXPECT_EQ(Trees.Two(), (TTree{{"new.txt", "late", T1}}));
  EXPECT_EQ(Trees.One(), (TTree{{"new.txt", "fresh", T0}}));
}
