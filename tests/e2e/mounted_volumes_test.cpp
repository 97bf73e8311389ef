// What mounted volumes hold that is no data of the trees: a file system
// mounted inside the slave where the master has nothing, which a run over
// the tree above it never empties.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using fx::TTree;

using fx::T0;

// A memory file system on usb, with files, and an empty one on old/disk,
// inside an orphan directory: nothing of either goes, with /F or without,
// each mount root is skipped as a directory that cannot be removed is, and
// so is the directory that holds one.
TEST(MountedVolumes, AFileSystemMountedInTheSlaveIsNeverEmptied) {
  for (const fx::TSwitches& Switches : {fx::TSwitches{"/MS"}, fx::TSwitches{"/MS", "/F"}}) {
    SCOPED_TRACE(Switches.back());
    fx::TSyncTrees Trees({{"a.txt", "a", T0}},
                         {{"a.txt", "a", T0}, {"old/"}, {"old/disk/"}, {"usb/"}});
    fx::MakeDirs(Trees.Root() + "/work");
    std::optional<fx::TScratchMount> Mounts[2];
    const std::string Points[2] = {Trees.HostTwo() + "/usb", Trees.HostTwo() + "/old/disk"};
    for (int I = 0; I < 2; ++I) {
      Mounts[I].emplace(fx::TFileSystem::Tmpfs, Points[I], Trees.Root() + "/work");
      if (!Mounts[I]->Made()) {
        GTEST_SKIP() << Mounts[I]->Why();
      }
    }
    fx::WriteTree(Points[0], {{"photo.jpg", "p", T0}, {"dir/"}, {"dir/x", "x", T0}});
    const TTree Before = Trees.Two();
    for (int Run = 0; Run < 2; ++Run) {
      const auto Result = Trees.Run(Switches);
      EXPECT_EQ(Result.ExitCode, 0) << Result.Out;
      EXPECT_EQ(Result.Out,
                Trees.Expected(Switches,
                               {{},
                                {"old\\disk: Removing directory in Slave directory... skipped.",
                                 "usb: Removing directory in Slave directory... skipped.",
                                 "old: Removing directory in Slave directory... skipped."}},
                               0));
      EXPECT_EQ(Trees.Two(), Before);
    }
  }
}

} // namespace
