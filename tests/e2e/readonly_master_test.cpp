// A master tree on a file system mounted read-only, as a snapshot or a disc
// is: its files read without the archive bit, so the attribute write after a
// copy has nothing to change there. A one-way run from it succeeds, and the
// next run finds nothing to do.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fx::TTree;

using fx::T0;
using fx::T1;

TEST(ReadOnlyMaster, AOneWayRunFromItSucceedsAndThenHasNothingToDo) {
  const TTree One = {{"changed.txt", "newer", T1},
                     {"locked.txt", "l", T0, "0x1"},
                     {"new.txt", "fresh", T0},
                     {"same.txt", "same", T0},
                     {"sub/"},
                     {"sub/inner.txt", "in", T0}};
  const TTree Two = {
      {"changed.txt", "older", T0, "0x0"}, {"gone.txt", "g", T0, "0x0"}, {"same.txt", "same", T0}};
  // The copies in the slave tree lose the archive bit; the master stays as
  // it was.
  const TTree Copied = {{"changed.txt", "newer", T1, "0x0"},
                        {"locked.txt", "l", T0, "0x1"},
                        {"new.txt", "fresh", T0, "0x0"},
                        {"same.txt", "same", T0, "0x0"},
                        {"sub/"},
                        {"sub/inner.txt", "in", T0, "0x0"}};
  if (!fx::TreesCanBeMade("read-only master", {One, Two, Copied})) {
    return;
  }
  for (const std::string Mode : {"/MS", "/ABS"}) {
    SCOPED_TRACE(Mode);
    fx::TSyncTrees Trees(One, Two);
    const fx::TReadOnlyMount ReadOnly(Trees.HostOne());
    if (!ReadOnly.Made()) {
      GTEST_SKIP() << ReadOnly.Why();
    }
    const auto First = Trees.Run({Mode});
    EXPECT_EQ(First.ExitCode, 0) << First.Out;
    EXPECT_EQ(First.Err, "");
    EXPECT_EQ(First.Out,
              Trees.Expected({Mode},
                             {{"changed.txt: Copying file to Slave directory... done.",
                               "locked.txt: Copying new file to Slave directory... done.",
                               "new.txt: Copying new file to Slave directory... done.",
                               "same.txt: Copying file attributes to Slave directory... done.",
                               "sub: Creating directory in Slave directory... done.",
                               "sub\\inner.txt: Copying new file to Slave directory... done."},
                              {"gone.txt: Deleting file in Slave directory... done."}},
                             7));
    EXPECT_EQ(Trees.One(), One);
    EXPECT_EQ(Trees.Two(), Copied);

    const auto Second = Trees.Run({Mode});
    EXPECT_EQ(Second.ExitCode, 0) << Second.Out;
    EXPECT_EQ(Second.Out, Trees.Expected({Mode}, {{}, {}}, 0));
    EXPECT_EQ(Trees.One(), One);
    EXPECT_EQ(Trees.Two(), Copied);
  }
}

} // namespace
