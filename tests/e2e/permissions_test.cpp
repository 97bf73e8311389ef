// A file system that keeps no Unix permissions (FAT, exFAT) refuses or does
// not implement a permission write. The copies and attribute writes go on
// without it: the run writes the same output as where permissions are kept,
// and the trees come out the same but for the bits that could not be set.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using fx::TTree;

using fx::T0;
using fx::T1;

// The tree without what a permission write sets.
TTree WithoutPermissions(TTree Tree) {
  for (auto& Node : Tree) {
    Node.HostState.clear();
    if (!Node.Attrib.empty()) {
      const unsigned long Bits = std::stoul(Node.Attrib, nullptr, 16) & ~0x1UL;
      char Text[24];
      std::snprintf(Text, sizeof Text, "0x%lx", Bits);
      Node.Attrib = Text;
    }
  }
  return Tree;
}

TEST(Permissions, CopiesAndAttributeWritesGoOnWhereNoneAreKept) {
  const TTree One = {{"new.txt", "fresh", T0},
                     {"changed.txt", "newer", T1},
                     {"locked.txt", "l", T0, "0x21"},
                     {"open.txt", "o", T0, "0x0"}};
  const TTree Two = {
      {"changed.txt", "older", T0}, {"locked.txt", "l", T0, "0x0"}, {"open.txt", "o", T0, "0x1"}};
  // The refusals are made on a file system that does keep permissions, where
  // the stored attributes of a file without write permission can be written
  // only by a user whom that permission does not stop.
  if (!fx::RunningAsRoot()) {
    GTEST_SKIP() << "needs root: with every permission write refused, only root writes the "
                    "attributes of the read-only files";
  }
  if (!fx::TreesCanBeMade("permissions not kept", {One, Two})) {
    return;
  }
  const std::vector<std::string> Refusals[] = {
      {"FAULT_CALL=fchmod,chmod", "FAULT_ERRNO=ENOSYS", "FAULT_COUNT=99"},
      {"FAULT_CALL=fchmod,chmod", "FAULT_ERRNO=EPERM", "FAULT_COUNT=99"},
      {"FAULT_CALL=fchmod,chmod", "FAULT_ERRNO=EOPNOTSUPP", "FAULT_COUNT=99"}};
  fx::TSyncTrees Plain(One, Two);
  const auto Usual = Plain.Run({"/MS"});
  ASSERT_EQ(Usual.ExitCode, 0) << Usual.Out;
  const std::vector<std::string> Lines = {
      "changed.txt: Copying file to Slave directory... done.",
      "locked.txt: Copying file attributes to Slave directory... done.",
      "new.txt: Copying new file to Slave directory... done.",
      "open.txt: Copying file attributes to Slave directory... done."};
  ASSERT_EQ(Usual.Out, Plain.Expected({"/MS"}, {Lines, {}}, 4));
  for (const auto& Refusal : Refusals) {
    SCOPED_TRACE(Refusal[1]);
    fx::TSyncTrees Trees(One, Two);
    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv(Refusal, {"/MS"});
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out, Trees.Expected({"/MS"}, {Lines, {}}, 4));
    EXPECT_EQ(WithoutPermissions(Trees.One()), WithoutPermissions(Plain.One()));
    EXPECT_EQ(WithoutPermissions(Trees.Two()), WithoutPermissions(Plain.Two()));
    const std::string Error = Refusal[1].substr(std::string("FAULT_ERRNO=").size());
    EXPECT_TRUE(Trees.Recorded({"fchmod({two}/*) = -1 " + Error + " (injected)"}));
  }
}

} // namespace
