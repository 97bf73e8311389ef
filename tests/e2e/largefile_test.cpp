// A large file copied onto ext4 has its room set aside before its data is
// written, which spares the file system finding it block by block. That is
// only a means to go faster: where the file system refuses, for want of
// room or of the call, the copy goes on as it would without it, and every
// way the copy comes out the same and takes up no more than its data.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using fx::T0;

// The free blocks of the file system HostDir is on, once what was freed is
// written.
std::uint64_t FreeBlocks(const std::string& HostDir) {
  sync();
  struct statvfs Disk {};
  EXPECT_EQ(statvfs(HostDir.c_str(), &Disk), 0);
  return Disk.f_bfree;
}

// Size bytes that repeat nowhere within a block, so that a block written at
// the wrong place or not at all shows.
std::string Data(std::size_t Size) {
  std::string Text(Size, '\0');
  std::uint32_t State = 12345;
  for (char& C : Text) {
    State = State * 1103515245U + 12345U;
    C = static_cast<char>(State >> 24);
  }
  return Text;
}

TEST(LargeFile, ACopyOntoExt4ComesOutTheSameWhetherItsRoomIsSetAsideOrNot) {
  constexpr std::size_t Size = std::size_t{6} << 20;
  const std::string Contents = Data(Size);
  const struct {
    const char* What;
    std::vector<std::string> Fault;
    std::string Shows;
  } Cases[] = {
      {"room set aside",
       {"FAULT_TRACE=fallocate", "FAULT_TRACE_PATH={two}/"},
       "fallocate({two}/*) = 0"},
      {"no room for it",
       {"FAULT_CALL=fallocate", "FAULT_PATH={two}/", "FAULT_ERRNO=ENOSPC"},
       "fallocate({two}/*) = -1 ENOSPC (injected)"},
      {"no such call",
       {"FAULT_CALL=fallocate", "FAULT_PATH={two}/", "FAULT_ERRNO=EOPNOTSUPP"},
       "fallocate({two}/*) = -1 EOPNOTSUPP (injected)"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TSyncTrees Trees({{"big.bin", Contents, T0}}, {});
    fx::MakeDirs(Trees.Root() + "/work");
    const fx::TScratchMount Disk(fx::TFileSystem::Ext4, Trees.HostTwo(), Trees.Root() + "/work");
    if (!Disk.Made()) {
      GTEST_SKIP() << Disk.Why();
    }
    // A new file system's own directory is no part of the tree.
    ASSERT_EQ(rmdir((Trees.HostTwo() + "/lost+found").c_str()), 0);

    fx::TRunOptions Options;
    Options.Env = Trees.FaultRunEnv(Case.Fault, {"/MS"});
    const auto Run = Trees.Run({"/MS"}, Options);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
    EXPECT_EQ(Run.Out,
              Trees.Expected({"/MS"},
                             {{"big.bin: Copying new file to Slave directory... done."}, {}}, 1));
    EXPECT_TRUE(Trees.Recorded({Case.Shows}));
    EXPECT_EQ(Trees.Two(), Trees.One());
    // No room kept beyond the end of the data.
    EXPECT_LT(fx::AllocatedBytes(Trees.HostTwo() + "/big.bin"), Size + (std::size_t{1} << 20));
  }
}

// A file larger than the room left: the file system sets aside what it
// has, and the copy runs out of room as it would have without that. The
// run ends with the disk-full error, and the disk has all its room back.
TEST(LargeFile, ACopyOntoAFullExt4DiskEndsTheRunAndKeepsNoRoom) {
  fx::TSyncTrees Trees({{"big.bin", Data(std::size_t{72} << 20), T0}}, {});
  fx::MakeDirs(Trees.Root() + "/work");
  const fx::TScratchMount Disk(fx::TFileSystem::Ext4, Trees.HostTwo(), Trees.Root() + "/work");
  if (!Disk.Made()) {
    GTEST_SKIP() << Disk.Why();
  }
  ASSERT_EQ(rmdir((Trees.HostTwo() + "/lost+found").c_str()), 0);
  const std::uint64_t Free = FreeBlocks(Trees.HostTwo());

  fx::TRunOptions Options;
  Options.Env = Trees.FaultRunEnv({"FAULT_TRACE=fallocate", "FAULT_TRACE_PATH={two}/"}, {"/MS"});
  const auto Run = Trees.Run({"/MS"}, Options);
  EXPECT_EQ(Run.ExitCode, 1);
  EXPECT_EQ(Run.Out, Trees.Expected({"/MS"},
                                    {{"big.bin: Copying new file to Slave directory... ",
                                      "Error: Could not copy file: {D1}\\big.bin",
                                      fx::SystemMessageLine(ENOSPC)}},
                                    std::nullopt));
  EXPECT_TRUE(Trees.Recorded({"fallocate({two}/*) = -1 ENOSPC"}));
  EXPECT_EQ(Trees.Two(), fx::TTree{});
  EXPECT_EQ(FreeBlocks(Trees.HostTwo()), Free);
}

} // namespace
