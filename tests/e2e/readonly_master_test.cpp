// A master tree the run cannot write: on a file system mounted read-only,
// as a snapshot or a disc is, or another user's that the user of the run may
// only read. Its files read without the archive bit, so the attribute write
// after a copy has nothing to change there. A one-way run from it succeeds,
// and the next run finds nothing to do.
#include "support/host.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using fx::TTree;

using fx::T0;
using fx::T1;

// How the master is made read-only.
enum class TReadOnlyBy {
  Mount, // a bind mount of the tree over itself, remounted read-only
  Owner, // the master stays root's, files and directories that others may
         // read and not write; the slave and the run are the unprivileged
         // user's
};

// Runs both one-way modes over a fresh pair of trees each, the master made
// read-only By.
void CheckOneWayRuns(TReadOnlyBy By) {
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
    fx::TRunOptions Options;
    std::optional<fx::TReadOnlyMount> ReadOnly;
    if (By == TReadOnlyBy::Mount) {
      ReadOnly.emplace(Trees.HostOne());
      if (!ReadOnly->Made()) {
        GTEST_SKIP() << ReadOnly->Why();
      }
    } else {
      fx::SetListable(Trees.Root(), true);
      fx::GiveToUnprivileged(Trees.HostTwo());
      Options.AsUnprivileged = true;
    }
    const auto First = Trees.Run({Mode}, Options);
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

    const auto Second = Trees.Run({Mode}, Options);
    EXPECT_EQ(Second.ExitCode, 0) << Second.Out;
    EXPECT_EQ(Second.Out, Trees.Expected({Mode}, {{}, {}}, 0));
    EXPECT_EQ(Trees.One(), One);
    EXPECT_EQ(Trees.Two(), Copied);
  }
}

TEST(ReadOnlyMaster, AOneWayRunFromItSucceedsAndThenHasNothingToDo) {
  CheckOneWayRuns(TReadOnlyBy::Mount);
}

TEST(ReadOnlyMaster, AMasterOnlyReadableToTheUserIsTreatedAsReadOnly) {
  if (!fx::RunningAsRoot()) {
    GTEST_SKIP() << "the master can be another user's only when the tests run as root";
  }
  CheckOneWayRuns(TReadOnlyBy::Owner);
}

} // namespace
