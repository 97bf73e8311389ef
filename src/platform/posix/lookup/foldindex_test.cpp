// The remembered listings of the case-insensitive lookup answer as a fresh
// reading of the directory would, whatever is done to the directory by plain
// system calls, past the platform: between lookups, and on another thread
// while the listing is being read.
#include "platform/posix/base/fd.h"
#include "platform/posix/lookup/foldindex.h"
#include "platform/posix/lookup/names.h"
#include "platform/posix/lookup/notify.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using plat::posix::TFd;
using plat::posix::TLookup;

TFd OpenDir(const std::string& Path) {
  return TFd(open(Path.c_str(), plat::posix::OpenPathOnly | O_DIRECTORY | O_CLOEXEC));
}

// The lookup of Name in the directory open on Dir, as the lookup of a change
// makes it.
TLookup FindAt(int Dir, const std::string& Name, std::string& Actual) {
  int Error = 0;
  return plat::posix::FindFoldedAt(Dir, Name, Actual, Error);
}

// Looks Name up both ways in the directory open on Dir and expects the same
// answer.
void ExpectAsFresh(int Dir, const std::string& Name) {
  std::string Indexed;
  std::string Fresh;
  int IndexedError = 0;
  int FreshError = 0;
  const TLookup IndexedFound = plat::posix::FindFoldedAt(Dir, Name, Indexed, IndexedError);
  const TLookup FreshFound = plat::posix::FindFoldedAfresh(Dir, Name, Fresh, FreshError);
  ASSERT_EQ(IndexedFound, FreshFound) << Name;
  if (FreshFound == TLookup::lkFailed) {
    ASSERT_EQ(IndexedError, FreshError) << Name;
  }
  if (FreshFound == TLookup::lkFound) {
    ASSERT_EQ(Indexed, Fresh) << Name;
  }
}

// Makes an empty file at Path, or opens the one there; false where a
// directory has the name.
bool MakeFile(const std::string& Path) {
  return TFd(open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)).IsOpen();
}

// The watches the process holds, on every notifier it has open.
int WatchesHeld() {
  int Watches = 0;
  DIR* Fds = opendir("/proc/self/fd");
  if (Fds == nullptr) {
    return -1;
  }
  while (const dirent* Entry = readdir(Fds)) {
    char Target[64] = {};
    const std::string Link = std::string("/proc/self/fd/") + Entry->d_name;
    if (readlink(Link.c_str(), Target, sizeof Target - 1) <= 0 ||
        std::string(Target) != "anon_inode:inotify") {
      continue;
    }
    std::ifstream Info(std::string("/proc/self/fdinfo/") + Entry->d_name);
    for (std::string Line; std::getline(Info, Line);) {
      Watches += Line.rfind("inotify wd:", 0) == 0 ? 1 : 0;
    }
  }
  closedir(Fds);
  return Watches;
}

class FoldIndex : public ::testing::Test {
protected:
  void SetUp() override {
    plat::posix::ForgetIndexes();
    Top = OpenDir(Dir.Path());
    ASSERT_TRUE(Top.IsOpen());
    if (!plat::posix::HearsEveryChange(Top.Get())) {
      GTEST_SKIP() << "the test directory's file system tells no change notice for every change";
    }
    // The listing is kept from the first lookup on.
    std::string Actual;
    ASSERT_EQ(FindAt(Top.Get(), "none", Actual), TLookup::lkAbsent);
    if (plat::posix::IndexedCount() == 0) {
      GTEST_SKIP() << "no change notification on this system (no inotify, no watch, no /proc)";
    }
  }
  void TearDown() override { plat::posix::ForgetIndexes(); }

  fx::TTempDir Dir;
  TFd Top;
};

TEST_F(FoldIndex, EveryLookupAnswersAsAFreshReadingWhateverChangesMeanwhile) {
  // Names that differ only in letter case, so that a case-sensitive host
  // holds several of them at once and removing one must leave the others.
  const std::vector<std::vector<std::string>> Spellings = {
      {"ab", "aB", "Ab", "AB"}, {"x.txt", "X.txt", "x.TXT", "X.TXT"}, {"q"}};
  std::vector<std::string> Names;
  for (const auto& Group : Spellings) {
    Names.insert(Names.end(), Group.begin(), Group.end());
  }
  fx::MakeDirs(Dir / "side");
  fx::MakeDirs(Dir / "sub");
  std::mt19937 Random(20261222);
  const auto Pick = [&Random](const std::vector<std::string>& From) {
    return From[Random() % From.size()];
  };
  int SubsMoved = 0;
  for (int Step = 0; Step < 3000; ++Step) {
    // One change, past the platform; most of them fail as often as not.
    const std::string Where = Random() % 3 == 0 ? "sub/" : "";
    const std::string A = Dir / (Where + Pick(Names));
    const std::string B = Dir / (Where + Pick(Names));
    const std::string Side = Dir / ("side/" + Pick(Names));
    switch (Random() % 9) {
    case 0:
      (void)MakeFile(A);
      break;
    case 1:
      unlink(A.c_str());
      break;
    case 2:
      rename(A.c_str(), B.c_str());
      break;
    case 3:
      rename(A.c_str(), Side.c_str()); // out of the directory
      break;
    case 4:
      (void)MakeFile(Side);
      rename(Side.c_str(), A.c_str()); // into it
      break;
    case 5:
      mkdir(A.c_str(), 0755);
      break;
    case 6:
      rmdir(A.c_str());
      break;
    case 7:
      link(A.c_str(), B.c_str());
      break;
    default:
      // Another directory takes the place of sub.
      rename((Dir / "sub").c_str(), (Dir / ("side/sub" + std::to_string(++SubsMoved))).c_str());
      mkdir((Dir / "sub").c_str(), 0755);
      break;
    }
    // Lookups in both directories, sub by a descriptor of its own each time
    // as a change opens its directory.
    const TFd Sub = OpenDir(Dir / "sub");
    ASSERT_TRUE(Sub.IsOpen());
    for (const auto& Group : Spellings) {
      ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Top.Get(), Pick(Group))) << "step " << Step;
      ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Sub.Get(), Pick(Group))) << "step " << Step;
    }
  }
  EXPECT_GE(plat::posix::IndexedCount(), 2U);
}

TEST_F(FoldIndex, NoticesLostToAFullQueueMakeTheListingBeReadAnew) {
  long Limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> Limit;
  if (Limit <= 0 || Limit > 100000) {
    GTEST_SKIP() << "the notifier's queue limit cannot be read or is too large to fill here";
  }
  for (long I = 0; I <= Limit; ++I) {
    ASSERT_TRUE(MakeFile(Dir / ("f" + std::to_string(I))));
  }
  std::string Actual;
  ASSERT_EQ(FindAt(Top.Get(), "F" + std::to_string(Limit), Actual), TLookup::lkFound);
  EXPECT_EQ(Actual, "f" + std::to_string(Limit));
  // Kept again, and current again.
  EXPECT_EQ(plat::posix::IndexedCount(), 1U);
  ASSERT_TRUE(MakeFile(Dir / "NEW"));
  EXPECT_EQ(FindAt(Top.Get(), "new", Actual), TLookup::lkFound);
  EXPECT_EQ(Actual, "NEW");
}

TEST_F(FoldIndex, OnlyTheListingsOfRecentlyUsedDirectoriesAreKeptEachWithItsWatch) {
  const std::size_t Count = plat::posix::IndexedDirectories + 6;
  for (std::size_t I = 0; I < Count; ++I) {
    const std::string Sub = Dir / ("d" + std::to_string(I));
    fx::MakeDirs(Sub);
    ASSERT_TRUE(MakeFile(Sub + "/F"));
    const TFd Opened = OpenDir(Sub);
    std::string Actual;
    ASSERT_EQ(FindAt(Opened.Get(), "f", Actual), TLookup::lkFound);
  }
  EXPECT_EQ(plat::posix::IndexedCount(), plat::posix::IndexedDirectories);
  EXPECT_EQ(WatchesHeld(), static_cast<int>(plat::posix::IndexedDirectories));
  // A directory whose listing went, and one whose listing stayed.
  for (const std::string& Sub : {std::string("d0"), "d" + std::to_string(Count - 1)}) {
    unlink((Dir / (Sub + "/F")).c_str());
    ASSERT_TRUE(MakeFile(Dir / (Sub + "/g")));
    const TFd Opened = OpenDir(Dir / Sub);
    ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Opened.Get(), "f"));
    ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Opened.Get(), "G"));
  }
  plat::posix::ForgetIndexes();
  EXPECT_EQ(plat::posix::IndexedCount(), 0U);
  EXPECT_EQ(WatchesHeld(), 0);
}

TEST_F(FoldIndex, ListingsReadWhileAnotherThreadChangesTheDirectoryComeOutCurrent) {
  // Enough entries that a reading takes several calls, giving the other
  // thread's changes room to fall while it runs.
  for (int I = 0; I < 3000; ++I) {
    ASSERT_TRUE(MakeFile(Dir / ("filler" + std::to_string(I))));
  }
  const std::vector<std::string> Names = {"ab", "aB", "Ab", "AB", "c", "C"};
  for (int Round = 0; Round < 20; ++Round) {
    std::atomic<bool> Started{false};
    std::atomic<bool> Done{false};
    std::thread Other([&] {
      while (!Started) {
        std::this_thread::yield();
      }
      std::mt19937 Random(static_cast<unsigned>(Round));
      for (int Step = 0; Step < 400; ++Step) {
        const std::string A = Dir / Names[Random() % Names.size()];
        const std::string B = Dir / Names[Random() % Names.size()];
        switch (Random() % 3) {
        case 0:
          (void)MakeFile(A);
          break;
        case 1:
          unlink(A.c_str());
          break;
        default:
          rename(A.c_str(), B.c_str());
          break;
        }
      }
      Done = true;
    });
    // The listing read anew, again and again, while the changes go on.
    Started = true;
    do {
      plat::posix::ForgetIndexes();
      std::string Actual;
      (void)FindAt(Top.Get(), "ab", Actual);
    } while (!Done);
    Other.join();
    for (const auto& Name : Names) {
      ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Top.Get(), Name)) << "round " << Round;
    }
  }
}

TEST_F(FoldIndex, ADirectoryMovedElsewhereIsStillAnsweredAsItIsNow) {
  fx::MakeDirs(Dir / "sub");
  const TFd Sub = OpenDir(Dir / "sub");
  ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Sub.Get(), "new"));
  ASSERT_EQ(rename((Dir / "sub").c_str(), (Dir / "moved").c_str()), 0);
  // Read anew after the move, and kept current after that.
  ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Sub.Get(), "new"));
  ASSERT_TRUE(MakeFile(Dir / "moved/NEW"));
  ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Sub.Get(), "new"));
  ASSERT_EQ(unlink((Dir / "moved/NEW").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(ExpectAsFresh(Sub.Get(), "new"));
}

} // namespace
