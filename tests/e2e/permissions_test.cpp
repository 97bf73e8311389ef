// A file system that keeps no Unix permissions (FAT, exFAT) refuses or does
// not implement a permission write. The copies and attribute writes go on
// without it: the run writes the same output as where permissions are kept,
// and the trees come out the same but for the bits that could not be set.
// Where permissions are kept, a refused permission write is a failure like
// any other: the run ends with it, and the file keeps the bits it had.
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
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

const TTree One = {{"changed.txt", "newer", T1},
                   {"locked.txt", "l", T0, "0x21"},
                   {"new.txt", "fresh", T0},
                   {"open.txt", "o", T0, "0x0"}};
const TTree Two = {
    {"changed.txt", "older", T0}, {"locked.txt", "l", T0, "0x0"}, {"open.txt", "o", T0, "0x1"}};

TEST(Permissions, CopiesAndAttributeWritesGoOnWhereNoneAreKept) {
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
  // A file system that offers no permission write at all keeps none.
  const std::vector<std::string> Refusals[] = {
      {"FAULT_CALL=fchmod,chmod", "FAULT_ERRNO=ENOSYS", "FAULT_COUNT=99"},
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

// The test directory's file system keeps permissions: a copy whose
// permission write is refused is never put in place, so a read-only source
// never leaves a writable copy behind. (A copy of a writable source is made
// with its permissions and needs no permission write.)
TEST(Permissions, ARefusedPermissionWriteOfACopyEndsTheRun) {
  TTree Locked = One;
  Locked.front().Attrib = "0x1";
  if (!fx::TreesCanBeMade("permissions refused", {Locked, Two})) {
    return;
  }
  fx::TSyncTrees Trees(Locked, Two);
  if (!fx::KeepsReadOnly(Trees.Root())) {
    GTEST_SKIP() << "the test directory's file system keeps no permissions";
  }
  fx::TRunOptions Options;
  Options.Env =
      Trees.FaultRunEnv({"FAULT_CALL=fchmod", "FAULT_PATH={two}/", "FAULT_ERRNO=EPERM"}, {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"changed.txt: Copying file to Slave directory... ",
                                      "Error: Could not copy file: {D1}\\changed.txt",
                                      fx::SystemMessageLine(EPERM)}},
                                    std::nullopt));
  EXPECT_EQ(Trees.One(), Locked);
  EXPECT_EQ(Trees.Two(), Two);
  EXPECT_TRUE(Trees.Recorded({"fchmod({two}/*) = -1 EPERM (injected)"}));
}

// Sets or clears the immutable flag of the file at Path; false where the
// file system or the test's rights do not allow it.
bool SetImmutable(const std::string& Path, bool Immutable) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) {
    return false;
  }
  int Flags = 0;
  bool Done = ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0;
  if (Done) {
    Flags = Immutable ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
    Done = ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0;
  }
  close(Fd);
  return Done;
}

// An immutable file refuses a permission write to its owner and to root
// alike, for real: the attribute step ends the run, and the next run meets
// the same refusal rather than a pair that never settles.
TEST(Permissions, AnImmutableFileRefusesItsReadOnlyBit) {
  const TTree Master = {{"a.txt", "a", T0, "0x1"}};
  const TTree Slave = {{"a.txt", "a", T0, "0x0"}};
  if (!fx::TreesCanBeMade("immutable file", {Master, Slave})) {
    return;
  }
  for (const bool AsUnprivileged : {false, true}) {
    SCOPED_TRACE(AsUnprivileged ? "as the owner" : "as root");
    fx::TSyncTrees Trees(Master, Slave);
    fx::TRunOptions Options;
    if (AsUnprivileged) {
      if (!fx::RunningAsRoot()) {
        continue;
      }
      fx::GiveToUnprivileged(Trees.Root());
      Options.AsUnprivileged = true;
    }
    const std::string Locked = Trees.HostTwo() + "/a.txt";
    if (!SetImmutable(Locked, true)) {
      GTEST_SKIP() << "no immutable file can be made here: " << std::strerror(errno);
    }
    for (int Run = 0; Run < 2; ++Run) {
      const auto Result = Trees.Run({"/MS"}, Options);
      EXPECT_EQ(Result.ExitCode, 1);
      EXPECT_EQ(Result.Out,
                Trees.Expected({"/MS"},
                               {{"a.txt: Copying file attributes to Slave directory... ",
                                 "Error: Could not change file attributes: {D2}\\a.txt",
                                 fx::SystemMessageLine(EPERM)}},
                               std::nullopt));
    }
    ASSERT_TRUE(SetImmutable(Locked, false));
    EXPECT_EQ(Trees.One(), Master);
    EXPECT_EQ(Trees.Two(), Slave);
  }
}

} // namespace
