// Walks read ahead on helper threads: each search of the walk delivers what
// it delivers without them (a large listing read by several threads too), the listings of
// subdirectories are queued as the parent's is read (links and the left-out directory not), and
// what nobody took is dropped with the walk.
#include "platform/posix/listing/readahead.h"

#include "platform/platform.h"
#include "platform/posix/base/helpers.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t Mask = plat::faAnyFile;

// A tree of a few levels, with a directory large enough for its entries to
// be read by several threads, a link to a directory and a directory that
// walks leave out ("skip").
void MakeTree(const fx::TTempDir& Dir) {
  fx::MakeDirs(Dir / "d05/wide");
  for (std::size_t I = 0; I < 1100; ++I) {
    fx::WriteFile(Dir / "d05/wide/w" + std::to_string(I), std::string(I % 7, 'w'));
  }
  for (int I = 0; I < 12; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "d%02d", I);
    for (int J = 0; J < 3; ++J) {
      const std::string Sub = std::string(Name) + "/s" + std::to_string(J);
      fx::MakeDirs(Dir / Sub);
      for (int K = 0; K < 6; ++K) {
        fx::WriteFile(Dir / Sub + "/f" + std::to_string(K), Sub);
      }
    }
    fx::WriteFile(Dir / Name + "/top", Name);
  }
  fx::MakeDirs(Dir / "skip/inner");
  fx::MakeLink("d00", Dir / "link");
}

// Opens the searches of a walk in the program's order and writes down what
// each delivers, with the code that ended it.
void Walk(const std::string& DirPart, const std::string& Skipped, std::vector<std::string>& Seen) {
  std::vector<std::string> Subs;
  plat::TSearchRec Rec;
  int Code = plat::FindFirst(DirPart + "*.*", Mask, Rec);
  while (Code == 0) {
    Seen.push_back(DirPart + Rec.Name + " " + std::to_string(Rec.Attr) + " " +
                   std::to_string(Rec.Size));
    const bool Descends = (Rec.Attr & plat::faDirectory) != 0 &&
                          (Rec.Attr & plat::faReparsePoint) == 0 && Rec.Name != "." &&
                          Rec.Name != ".." && DirPart + Rec.Name != Skipped;
    if (Descends) {
      Subs.push_back(Rec.Name);
    }
    Code = plat::FindNext(Rec);
  }
  plat::FindClose(Rec);
  Seen.push_back(DirPart + " ended " + std::to_string(Code));
  for (const auto& Sub : Subs) {
    Walk(DirPart + Sub + "\\", Skipped, Seen);
  }
}

std::vector<std::string> WalkWith(unsigned Helpers, const std::string& Root,
                                  const std::string& Skipped) {
  plat::posix::SetHelperCount(Helpers);
  std::vector<std::string> Seen;
  {
    const plat::TListingAhead Ahead = plat::ListTreeAhead(Root + "*.*", Mask, Skipped);
    EXPECT_EQ(Ahead.Active(), Helpers > 0);
    Walk(Root, Skipped, Seen);
  }
  EXPECT_EQ(plat::posix::RunningHelpers(), Helpers);
  return Seen;
}

TEST(Walks, EachSearchDeliversWhatItDeliversWithoutHelpers) {
  fx::TTempDir Dir;
  MakeTree(Dir);
  const std::string Root = fx::Internal(Dir.Path()) + "\\";
  const std::string Skipped = Root + "skip";
  const auto Alone = WalkWith(0, Root, Skipped);
  ASSERT_GT(Alone.size(), 1400u);
  for (const unsigned Helpers : {1u, 4u}) {
    EXPECT_EQ(WalkWith(Helpers, Root, Skipped), Alone) << Helpers << " helpers";
  }
  plat::posix::SetHelperCount(0);
}

bool Take(const std::string& Path) {
  plat::posix::TSearchStatePtr State;
  int Error = -1;
  const bool Taken = plat::posix::TakeReadAhead(Path, Mask, State, Error);
  EXPECT_TRUE(!Taken || Error == 0) << Path;
  return Taken;
}

TEST(Walks, SubdirectoriesAreQueuedAndWhatIsLeftGoesWithTheWalk) {
  fx::TTempDir Dir;
  MakeTree(Dir);
  const std::string Root = fx::Internal(Dir.Path()) + "\\";
  plat::posix::SetHelperCount(2);
  plat::TListingAhead Ahead = plat::ListTreeAhead(Root + "*.*", Mask, Root + "SKIP");
  ASSERT_TRUE(Ahead.Active());
  // The same walk again starts nothing.
  EXPECT_FALSE(plat::ListTreeAhead(Root + "*.*", Mask, {}).Active());
  EXPECT_TRUE(Take(Root + "*.*"));
  EXPECT_TRUE(Take(Root + "d03\\*.*"));
  EXPECT_TRUE(Take(Root + "d03\\s1\\*.*"));
  EXPECT_FALSE(Take(Root + "d03\\*.*")); // handed over once only
  EXPECT_FALSE(Take(Root + "link\\*.*"));
  EXPECT_FALSE(Take(Root + "skip\\*.*"));
  EXPECT_FALSE(Take(Root + "d04\\*.txt")); // another pattern
  // The walk goes with its guard, wherever the guard was moved.
  plat::TListingAhead Moved = std::move(Ahead);
  Ahead = {};
  EXPECT_FALSE(Ahead.Active());
  EXPECT_TRUE(Take(Root + "d02\\*.*"));
  Moved = {};
  EXPECT_FALSE(Take(Root + "d04\\*.*"));
  // Stopping the helpers drops a walk under way; the next one starts them.
  plat::TListingAhead Next = plat::ListTreeAhead(Root + "*.*", Mask, {});
  ASSERT_TRUE(Next.Active());
  plat::posix::StopHelpers();
  EXPECT_EQ(plat::posix::RunningHelpers(), 0u);
  EXPECT_FALSE(Take(Root + "*.*"));
  const plat::TListingAhead Again = plat::ListTreeAhead(Root + "*.*", Mask, {});
  ASSERT_TRUE(Again.Active());
  EXPECT_EQ(plat::posix::RunningHelpers(), 2u);
  EXPECT_TRUE(Take(Root + "*.*"));
  Next = {};
  plat::posix::SetHelperCount(0);
}

} // namespace
