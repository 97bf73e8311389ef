// A large file copied onto ext4 has its room set aside before its data is
// written, which spares the file system finding it block by block. That is
// only a means to go faster: where the file system refuses, for want of
// room or of the call, the copy goes on as it would without it, and every
// way the copy comes out the same and takes up no more than its data.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fx::T0;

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

} // namespace
