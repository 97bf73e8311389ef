// A slave tree on a real exFAT file system, as on a USB stick: no Unix
// permissions, no second links to a file, no rename that refuses to replace.
// The copies and the letter-case renames go through all the same, with the
// same output as anywhere else, and leave nothing but the files themselves.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fx::TTree;

using fx::T0;
using fx::T1;

TEST(Exfat, CopiesAndRenamesOntoItGoThrough) {
  fx::TSyncTrees Trees({{"changed.txt", "newer", T1},
                        {"new.txt", "fresh", T0},
                        {"Renamed.txt", "r", T0},
                        {"sub/"},
                        {"sub/inner.txt", "in", T0}},
                       {});
  fx::MakeDirs(Trees.Root() + "/work");
  const fx::TScratchMount Stick(fx::TFileSystem::Exfat, Trees.HostTwo(), Trees.Root() + "/work");
  if (!Stick.Made()) {
    GTEST_SKIP() << Stick.Why();
  }
  fx::WriteTree(Trees.HostTwo(), {{"changed.txt", "older", T0}, {"RENAMED.TXT", "r", T0}});

  const auto Run = Trees.Run({"/MS"});
  EXPECT_EQ(Run.ExitCode, 0) << Run.Out;
  EXPECT_EQ(Run.Err, "");
  EXPECT_EQ(Run.Out,
            Trees.Expected({"/MS"},
                           {{"changed.txt: Copying file to Slave directory... done.",
                             "new.txt: Copying new file to Slave directory... done.",
                             "Renamed.txt: Renaming file in Slave directory... done.",
                             "sub: Creating directory in Slave directory... done.",
                             "sub\\inner.txt: Copying new file to Slave directory... done."},
                            {}},
                           5));
  const TTree Expected = {{"Renamed.txt", "r", T0},
                          {"changed.txt", "newer", T1},
                          {"new.txt", "fresh", T0},
                          {"sub/"},
                          {"sub/inner.txt", "in", T0}};
  EXPECT_EQ(fx::ContentsAndTimes(Trees.Two()), Expected);
}

} // namespace
