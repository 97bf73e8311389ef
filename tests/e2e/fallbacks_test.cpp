// The ways the copy and the rename fall back when the file system or the
// system lacks a faster or safer means: no unnamed temporary files, no /proc
// to link one into place through, no rename that refuses to replace, no
// copy inside the kernel. Each run
// must give the same trees and output as the usual way, and leave no
// temporary name behind.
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
  const struct {
    const char* What;
    std::vector<std::string> Fault;
  } Cases[] = {
      {"no unnamed files", {"FAULT_CALL=open", "FAULT_PATH={two}", "FAULT_ERRNO=EOPNOTSUPP", "FAULT_COUNT=99"}},
      {"no /proc", {"FAULT_CALL=access", "FAULT_PATH=/proc/self/fd", "FAULT_ERRNO=ENOENT"}},
      {"no rename without replace", {"FAULT_CALL=renameat2", "FAULT_ERRNO=EINVAL", "FAULT_COUNT=99"}},
      {"no in-kernel copy", {"FAULT_CALL=copy_file_range", "FAULT_ERRNO=EXDEV", "FAULT_COUNT=99"}},
      {"none of them", {}},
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
    std::vector<std::string> Settings;
    for (const auto& Setting : Case.Fault) {
      Settings.push_back(Trees.Fill(Setting, {"/MS"}));
    }
    if (!Settings.empty()) {
      Options.Env = fx::FaultEnv(Settings);
    }
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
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
  }
}

} // namespace
