// What mounted volumes hold that is no data of the trees: a file system
// mounted inside the slave where the master has nothing, which a run over
// the tree above it never empties, and the label of a FAT volume, which its
// FUSE driver lists as a file.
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

// The FUSE FAT driver lists a volume's label as an empty file of its root
// directory. A run lists it never, and so neither deletes it from a stick
// that is the slave nor copies it from one that is the master; the next run
// finds nothing to do.
TEST(MountedVolumes, TheLabelOfAFatVolumeIsNoFile) {
  const std::string Label = "MYSTICK";
  for (const bool StickIsMaster : {false, true}) {
    SCOPED_TRACE(StickIsMaster ? "master" : "slave");
    fx::TSyncTrees Trees({}, {});
    const std::string Stick = StickIsMaster ? Trees.HostOne() : Trees.HostTwo();
    fx::MakeDirs(Trees.Root() + "/work");
    const fx::TScratchMount Mount(fx::TFileSystem::FatFuse, Stick, Trees.Root() + "/work", Label);
    if (!Mount.Made()) {
      GTEST_SKIP() << Mount.Why();
    }
    // The label is there to be seen by any other program.
    ASSERT_TRUE(fx::Exists(Stick + "/MYSTICK"));
    fx::WriteTree(Trees.HostOne(), {{"a.txt", "a", T0}});
    if (!StickIsMaster) {
      fx::WriteTree(Trees.HostTwo(), {{"old.txt", "o", T0}});
    }
    const fx::TSwitches Switches = {"/MS"};
    const std::string D1 = Trees.D1();
    const std::string D2 = Trees.D2();
    const auto First = fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/MS"});
    EXPECT_EQ(First.ExitCode, 0) << First.Out;
    fx::TTextLines Deleted;
    if (!StickIsMaster) {
      Deleted.push_back("old.txt: Deleting file in Slave directory... done.");
    }
    EXPECT_EQ(
        First.Out,
        fx::Output({fx::SettingsLines(Trees.ShownSettings(Switches)),
                    {fx::ScanLine(D1, 1), fx::ScanLine(D2, StickIsMaster ? 0 : 1)},
                    fx::PassLines(D1, {"a.txt: Copying new file to Slave directory... done."}),
                    fx::PassLines(D2, Deleted),
                    fx::TotalLines(StickIsMaster ? 1 : 2, false)}));
    const auto Again = fx::RunMorvel({Trees.HostOne(), Trees.HostTwo(), "/MS"});
    EXPECT_EQ(Again.ExitCode, 0) << Again.Out;
    EXPECT_EQ(Again.Out, fx::Output({fx::SettingsLines(Trees.ShownSettings(Switches)),
                                     {fx::ScanLine(D1, 1), fx::ScanLine(D2, 1)},
                                     fx::PassLines(D1, {}),
                                     fx::PassLines(D2, {}),
                                     fx::TotalLines(0, false)}));
    EXPECT_EQ(fx::EntryNames(Stick), (std::vector<std::string>{Label, "a.txt"}));
    EXPECT_EQ(fx::EntryNames(StickIsMaster ? Trees.HostTwo() : Trees.HostOne()),
              std::vector<std::string>{"a.txt"});
  }
}

} // namespace
