// One tree inside the other: the inner root and everything below it are no
// part of the outer tree, so the outer tree is synchronised without it, and a
// second run finds nothing to do. So it is however the roots are written:
// also when one of them is reached through a link or a second mount.
#include "platform/rtl.h"
#include "support/fixture.h"
#include "support/synctrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using fx::T0;
using fx::T1;
using fx::TTextLines;
using fx::TTree;

struct TNested {
  std::string Name{};
  fx::TRunMode Mode = fx::rmPeerPeer;
  std::string Switch{};
  std::string Dir1{}; // both below the temporary directory "{root}"
  std::string Dir2{};
  // The directory below "{root}/t" that "{root}/way" leads to, when the case
  // has a second way into one; then the trees lie below "{root}/t", and
  // Before and After are that directory's tree.
  std::string WayTo{};
  TTree Before{}; // the whole tree below the temporary directory
  std::size_t Count1 = 0;
  std::size_t Count2 = 0;
  TTextLines Pass1{};
  TTextLines Pass2{};
  int Total = 0;
  TTree After{};
  std::size_t SettledCount1 = 0;
  std::size_t SettledCount2 = 0;
};

std::string RunOutput(const TNested& Case, const std::string& D1, const std::string& D2,
                      std::size_t Count1, std::size_t Count2, const TTextLines& Pass1,
                      const TTextLines& Pass2, int Total) {
  return fx::Output({fx::SettingsLines({.Mode = Case.Mode, .Dir1 = D1, .Dir2 = D2}),
                     {fx::ScanLine(D1, Count1), fx::ScanLine(D2, Count2)},
                     fx::PassLines(D1, Pass1),
                     fx::PassLines(D2, Pass2),
                     fx::TotalLines(Total, false)});
}

// The second way into a directory: a symbolic link, or a bind mount.
enum class TWay { Link, Mount };

void RunNested(const TNested& Case, TWay Way = TWay::Link) {
  SCOPED_TRACE(Case.Name);
  fx::TTempDir Dir;
  const std::string Trees = Case.WayTo.empty() ? Dir.Path() : Dir / "t";
  fx::MakeDirs(Trees);
  fx::WriteTree(Trees, Case.Before);
  // Undone before the directories go.
  std::optional<fx::TBindMount> Mount;
  if (!Case.WayTo.empty() && Way == TWay::Link) {
    fx::MakeLink(Trees + "/" + Case.WayTo, Dir / "way");
  } else if (!Case.WayTo.empty()) {
    fx::MakeDirs(Dir / "way");
    Mount.emplace(Trees + "/" + Case.WayTo, Dir / "way");
    if (!Mount->Made()) {
      GTEST_SKIP() << Mount->Why();
    }
  }
  const std::vector<std::string> Args = {Dir / Case.Dir1, Dir / Case.Dir2, Case.Switch};
  const std::string D1 = fx::Internal(Dir / Case.Dir1);
  const std::string D2 = fx::Internal(Dir / Case.Dir2);

  const auto First = fx::RunMorvel(Args);
  EXPECT_EQ(First.Out,
            RunOutput(Case, D1, D2, Case.Count1, Case.Count2, Case.Pass1, Case.Pass2, Case.Total));
  EXPECT_EQ(First.ExitCode, 0);
  EXPECT_EQ(fx::ReadTree(Trees), Case.After);

  const auto Second = fx::RunMorvel(Args);
  EXPECT_EQ(Second.Out, RunOutput(Case, D1, D2, Case.SettledCount1, Case.SettledCount2, {}, {}, 0))
      << "second run";
  EXPECT_EQ(Second.ExitCode, 0);
  EXPECT_EQ(fx::ReadTree(Trees), Case.After) << "second run";
}

std::vector<TNested> NestedCases() {
  return {
      // Named in another letter case than the disk's, the backup is still
      // recognised as inside the master.
      {.Name = "a master-slave backup inside the master",
       .Mode = fx::rmMasterSlave,
       .Switch = "/MS",
       .Dir1 = "d",
       .Dir2 = "d/BACKUP",
       .Before = {{"d/"},
                  {"d/a.txt", "a", T0},
                  {"d/backup/"},
                  {"d/backup/stale.txt", "s", T0},
                  {"d/sub/"},
                  {"d/sub/b.txt", "b", T1}},
       .Count1 = 3,
       .Count2 = 1,
       .Pass1 = {"a.txt: Copying new file to Slave directory... done.",
                 "sub: Creating directory in Slave directory... done.",
                 "sub\\b.txt: Copying new file to Slave directory... done."},
       .Pass2 = {"stale.txt: Deleting file in Slave directory... done."},
       .Total = 4,
       .After = {{"d/"},
                 {"d/a.txt", "a", T0, "0x0"},
                 {"d/backup/"},
                 {"d/backup/a.txt", "a", T0, "0x0"},
                 {"d/backup/sub/"},
                 {"d/backup/sub/b.txt", "b", T1, "0x0"},
                 {"d/sub/"},
                 {"d/sub/b.txt", "b", T1, "0x0"}},
       .SettledCount1 = 3,
       .SettledCount2 = 3},
      // The master inside the slave was deleted as an orphan of the slave.
      {.Name = "a master inside its slave",
       .Mode = fx::rmMasterSlave,
       .Switch = "/MS",
       .Dir1 = "photos/2023",
       .Dir2 = "photos",
       .Before = {{"photos/"},
                  {"photos/2023/"},
                  {"photos/2023/img.jpg", "i", T0},
                  {"photos/other.jpg", "o", T0}},
       .Count1 = 1,
       .Count2 = 1,
       .Pass1 = {"img.jpg: Copying new file to Slave directory... done."},
       .Pass2 = {"other.jpg: Deleting file in Slave directory... done."},
       .Total = 2,
       .After = {{"photos/"},
                 {"photos/2023/"},
                 {"photos/2023/img.jpg", "i", T0, "0x0"},
                 {"photos/img.jpg", "i", T0, "0x0"}},
       .SettledCount1 = 1,
       .SettledCount2 = 1},
      // Each run nested the inner tree one level deeper in itself.
      {.Name = "peer-peer with a subdirectory",
       .Switch = "/PP",
       .Dir1 = "d",
       .Dir2 = "d/sub",
       .Before = {{"d/"}, {"d/a.txt", "a", T0}, {"d/sub/"}, {"d/sub/s.txt", "s", T1}},
       .Count1 = 1,
       .Count2 = 1,
       .Pass1 = {"a.txt: Copying new file to Directory 2... done."},
       .Pass2 = {"s.txt: Copying new file to Directory 1... done."},
       .Total = 2,
       .After = {{"d/"},
                 {"d/a.txt", "a", T0, "0x0"},
                 {"d/s.txt", "s", T1, "0x0"},
                 {"d/sub/"},
                 {"d/sub/a.txt", "a", T0, "0x0"},
                 {"d/sub/s.txt", "s", T1, "0x0"}},
       .SettledCount1 = 2,
       .SettledCount2 = 2},
  };
}

TEST(Nested, TheInnerRootIsNoEntryOfTheOuterTree) {
  MORVEL_SKIP_ON_GAP(fx::TGap::ArchiveBit);
  for (const auto& Case : NestedCases()) {
    RunNested(Case);
  }
}

// The case with directory Which (1 or 2) reached through "way", which leads
// to it as the disk spells it, and the other root written beside the way.
TNested ThroughTheWay(TNested Case, int Which) {
  std::string& Through = Which == 1 ? Case.Dir1 : Case.Dir2;
  std::string& Other = Which == 1 ? Case.Dir2 : Case.Dir1;
  Case.Name += Which == 1 ? ", directory 1 through the way" : ", directory 2 through the way";
  const auto OnDisk = std::find_if(Case.Before.begin(), Case.Before.end(), [&](const auto& Node) {
    return rtl::SameTextAscii(Node.Path, Through + "/");
  });
  EXPECT_NE(OnDisk, Case.Before.end()) << Through;
  Case.WayTo = OnDisk == Case.Before.end() ? Through : OnDisk->Path.substr(0, Through.size());
  Through = "way";
  Other = "t/" + Other;
  return Case;
}

// Told by what the directories are, not by how their paths are written, the
// inner root is still no entry of the outer tree. Before, the master inside
// its slave went as an orphan of the slave, files and all, and peer-peer
// nested the trees one level deeper on every run.
TEST(Nested, ARootReachedThroughALinkIsSeenInsideTheOther) {
  MORVEL_SKIP_ON_GAP(fx::TGap::Links);
  MORVEL_SKIP_ON_GAP(fx::TGap::ArchiveBit);
  for (const auto& Case : NestedCases()) {
    for (const int Which : {1, 2}) {
      RunNested(ThroughTheWay(Case, Which), TWay::Link);
    }
  }
}

TEST(Nested, ARootReachedThroughASecondMountIsSeenInsideTheOther) {
  MORVEL_SKIP_ON_GAP(fx::TGap::ArchiveBit);
  for (const auto& Case : NestedCases()) {
    for (const int Which : {1, 2}) {
      RunNested(ThroughTheWay(Case, Which), TWay::Mount);
    }
  }
}

} // namespace
