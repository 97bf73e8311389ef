// Copies prepared ahead on helper threads: nothing shows before its turn,
// each is put in place as a copy made in its turn would be, and a source
// changed after it was read is copied as it is then.
#include "platform/platform.h"
#include "platform/posix/base/helpers.h"
#include "platform/posix/base/outofmemory_test.h"
#include "platform/posix/copy/prepared.h"
#include "platform/posix/listing/readahead.h"
#include "support/fixture.h"
#include "support/host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr unsigned Helpers = 4;

// A plan of the copies in Hints, in their order.
plat::TNextCopy CopiesOf(std::vector<plat::TCopyHint> Hints) {
  return [Hints = std::move(Hints), Next = std::size_t{0}](plat::TCopyHint& Hint) mutable {
    if (Next == Hints.size()) {
      return false;
    }
    Hint = Hints[Next++];
    return true;
  };
}
constexpr std::time_t T0 = 1600000000;
constexpr std::time_t T1 = T0 + 10;

// Every name in a directory, those no listing of the program delivers too.
std::set<std::string> NamesIn(const std::string& Dir) {
  std::set<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    Names.insert(Entry.path().filename().string());
  }
  return Names;
}

struct TStamp {
  off_t Size = 0;
  std::time_t Mtime = 0;
  mode_t Mode = 0;
};

TStamp StampOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(stat(Path.c_str(), &St), 0) << Path;
  return {St.st_size, St.st_mtim.tv_sec, St.st_mode & 07777};
}

// Source files one/<Dir>f00 .. in a fresh directory, and the plan that
// copies them to two/ in that order, prepared on a few helpers.
class TPlanned {
public:
  explicit TPlanned(const std::vector<std::string>& Names) {
    plat::ResetState();
    plat::posix::SetHelperCount(Helpers);
    fx::MakeDirs(Dir / "one/sub");
    fx::MakeDirs(Dir / "two");
    std::vector<plat::TCopyHint> Hints;
    for (const std::string& Name : Names) {
      fx::WriteTree(Dir / "one", {{Name, "contents of " + Name, T0}});
      Hints.push_back({Source(Name), Target(Name)});
    }
    Copies = plat::PlanCopies(CopiesOf(Hints));
  }
  ~TPlanned() {
    Copies = {};
    plat::ResetState();
    plat::posix::SetHelperCount(0);
  }
  TPlanned(const TPlanned&) = delete;
  TPlanned& operator=(const TPlanned&) = delete;

  std::string Source(const std::string& Name) const { return fx::Internal(Dir / "one/" + Name); }
  std::string Target(const std::string& Name) const { return fx::Internal(Dir / "two/" + Name); }
  bool Prepared(const std::string& Name) const {
    return plat::posix::AwaitPrepared(Source(Name), Target(Name));
  }
  bool Copy(const std::string& Name) const {
    return plat::FileCopy(Source(Name), Target(Name), true);
  }
  plat::TCopyHint Hint(const std::string& Name) const { return {Source(Name), Target(Name)}; }

  fx::TTempDir Dir;
  plat::TCopyPlan Copies;
};

std::vector<std::string> Names(const std::string& Prefix, int Count) {
  std::vector<std::string> Out;
  for (int I = 0; I < Count; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "%sf%02d", Prefix.c_str(), I);
    Out.emplace_back(Name);
  }
  return Out;
}

TEST(PreparedCopies, ShowNothingBeforeTheirTurnAndArePutInPlaceInOrder) {
  std::vector<std::string> All = Names("", 20);
  const std::vector<std::string> InSub = Names("sub/", 20);
  All.insert(All.end(), InSub.begin(), InSub.end());
  const TPlanned Plan(All);
  // Prepared, yet nothing to be seen; those whose directory is not made yet
  // wait for it.
  ASSERT_TRUE(Plan.Prepared("f05"));
  EXPECT_FALSE(Plan.Prepared("sub/f03"));
  EXPECT_TRUE(NamesIn(Plan.Dir / "two").empty());

  std::set<std::string> Made;
  for (const std::string& Name : Names("", 20)) {
    ASSERT_TRUE(Plan.Copy(Name)) << Name;
    Made.insert(Name);
    ASSERT_EQ(NamesIn(Plan.Dir / "two"), Made);
  }
  ASSERT_TRUE(plat::DirCreate(fx::Internal(Plan.Dir / "two/sub")));
  EXPECT_TRUE(Plan.Prepared("sub/f03"));
  for (const std::string& Name : InSub) {
    ASSERT_TRUE(Plan.Copy(Name)) << Name;
  }
  EXPECT_EQ(NamesIn(Plan.Dir / "two/sub").size(), InSub.size());
  for (const std::string& Name : All) {
    EXPECT_EQ(fx::ReadFile(Plan.Dir / "two/" + Name), "contents of " + Name);
    const TStamp From = StampOf(Plan.Dir / "one/" + Name);
    const TStamp To = StampOf(Plan.Dir / "two/" + Name);
    EXPECT_EQ(To.Mtime, From.Mtime) << Name;
    EXPECT_EQ(To.Mode, From.Mode) << Name;
  }
}

TEST(PreparedCopies, ASourceChangedAfterItWasReadIsCopiedAsItIsInItsTurn) {
  struct TChangeCase {
    const char* What;
    bool Replace;            // saved anew under its name, as editors do
    std::string NewContents; // same size, or not
    std::time_t NewMtime;
    unsigned Mode = 0; // not 0: only its permissions change, to these
  };
  const std::vector<TChangeCase> Cases = {
      {"rewritten in place, longer", false, "new and longer contents", T1},
      {"rewritten in place, same size, new time", false, "CONTENTS OF F00", T1},
      {"replaced by another file of the same size and time", true, "CONTENTS OF F00", T0},
      {"given other permissions", false, "contents of f00", T0, 0750},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TPlanned Plan(Names("", 20));
    ASSERT_TRUE(Plan.Prepared("f00"));
    const std::string Path = Plan.Dir / "one/f00";
    if (Case.Mode != 0) {
      ASSERT_EQ(chmod(Path.c_str(), Case.Mode), 0);
    } else if (Case.Replace) {
      fx::WriteTree(Plan.Dir / "one", {{"new", Case.NewContents, Case.NewMtime}});
      ASSERT_EQ(std::rename((Plan.Dir / "one/new").c_str(), Path.c_str()), 0);
    } else {
      fx::WriteTree(Plan.Dir / "one", {{"f00", Case.NewContents, Case.NewMtime}});
    }
    ASSERT_TRUE(Plan.Copy("f00"));
    EXPECT_EQ(fx::ReadFile(Plan.Dir / "two/f00"), Case.NewContents);
    EXPECT_EQ(StampOf(Plan.Dir / "two/f00").Mtime, Case.NewMtime);
    EXPECT_EQ(StampOf(Plan.Dir / "two/f00").Mode, StampOf(Path).Mode);
  }
}

TEST(PreparedCopies, ThoseNeverTakenLeaveNoTrace) {
  const std::vector<std::string> All = Names("", 30);
  TPlanned Plan(All);
  for (const char* Name : {"f00", "f01", "f02", "f10", "f20"}) {
    ASSERT_TRUE(Plan.Prepared(Name)) << Name;
  }
  ASSERT_TRUE(Plan.Copy("f00"));
  // A copy out of the plan's order drops those planned before it.
  ASSERT_TRUE(Plan.Copy("f10"));
  ASSERT_TRUE(plat::FileCopy(Plan.Source("f01"), Plan.Target("f01"), true));
  Plan.Copies = {};
  EXPECT_EQ(NamesIn(Plan.Dir / "two"), (std::set<std::string>{"f00", "f01", "f10"}));
  EXPECT_EQ(fx::ReadFile(Plan.Dir / "two/f01"), "contents of f01");
}

// A plan lasts while its guard lives, wherever the guard is moved, and as
// long as no later plan replaces it: the guard of a plan replaced ends
// nothing.
TEST(PreparedCopies, APlanLastsWhileItsGuardLivesAndUntilAnotherReplacesIt) {
  const std::vector<std::string> All = Names("", 30);
  TPlanned Plan(All);
  ASSERT_TRUE(Plan.Copies.Active());
  {
    const plat::TCopyPlan Moved = std::move(Plan.Copies);
    Plan.Copies = {};
    EXPECT_FALSE(Plan.Copies.Active());
    EXPECT_TRUE(Plan.Prepared("f01"));
  }
  EXPECT_FALSE(Plan.Prepared("f02"));

  std::vector<plat::TCopyHint> Hints;
  Hints.reserve(All.size());
  for (const std::string& Name : All) {
    Hints.push_back(Plan.Hint(Name));
  }
  plat::TCopyPlan First = plat::PlanCopies(CopiesOf(Hints));
  const plat::TCopyPlan Second = plat::PlanCopies(CopiesOf(Hints));
  ASSERT_TRUE(First.Active());
  First = {};
  EXPECT_TRUE(Plan.Prepared("f03"));
}

// A helper that runs out of memory while it prepares a copy ends neither
// itself nor the process: the copy, in its turn, throws it on the program's
// thread, as if it had run out there, and the copies after it go on.
TEST(PreparedCopies, AnOutOfMemoryOnAHelperIsThrownInTheTurnOfItsCopy) {
  fx::FailAllocationOnAnotherThread(sizeof(plat::posix::TPrepared));
  const std::vector<std::string> All = Names("", 20);
  const TPlanned Plan(All);
  // A copy a helper prepares first meets the failure: the first is waited
  // for, so that the copies in turn do not all come before the helpers
  // start, and by then the failure has come.
  Plan.Prepared("f00");
  ASSERT_TRUE(fx::AllocationFailed());
  std::vector<std::string> Thrown;
  for (const std::string& Name : All) {
    try {
      ASSERT_TRUE(Plan.Copy(Name)) << Name;
    } catch (const std::bad_alloc&) {
      Thrown.push_back(Name);
    }
  }
  ASSERT_EQ(Thrown.size(), 1u);
  EXPECT_TRUE(Plan.Copy(Thrown[0]));
  EXPECT_EQ(NamesIn(Plan.Dir / "two").size(), All.size());
}

// A disk that fills up ends the copies where copies made one after the
// other end: what lies ready ahead never takes the room of the copy in its
// turn. The copy of f10, a link, is not prepared ahead; in its turn the
// copies made ready after it hold the room it needs.
TEST(PreparedCopies, ADiskThatFillsUpTakesAsManyCopiesAsOneAfterTheOther) {
  constexpr std::size_t Disk = 1 << 20;
  constexpr std::size_t FileSize = 48 << 10;
  // How many of the planned copies succeed before the first fails, and why
  // that one failed.
  const auto CopiesThatFit = [](unsigned HelperCount, int& Error) {
    plat::ResetState();
    plat::posix::SetHelperCount(HelperCount);
    fx::TTempDir Dir;
    fx::MakeDirs(Dir / "one");
    fx::MakeDirs(Dir / "data");
    fx::MakeDirs(Dir / "two");
    const fx::TSmallDisk Small(Dir / "two", Disk);
    if (!Small.Made()) {
      return -1;
    }
    std::vector<plat::TCopyHint> Hints;
    const std::vector<std::string> All = Names("", 40);
    for (std::size_t I = 0; I < All.size(); ++I) {
      const std::string Contents(FileSize, static_cast<char>('a' + I % 26));
      if (All[I] == "f10") {
        fx::WriteFile(Dir / "data/f10", Contents);
        std::filesystem::create_symlink(Dir / "data/f10", Dir / "one/f10");
      } else {
        fx::WriteFile(Dir / "one/" + All[I], Contents);
      }
      Hints.push_back({fx::Internal(Dir / "one/" + All[I]), fx::Internal(Dir / "two/" + All[I])});
    }
    const plat::TCopyPlan Copies = plat::PlanCopies(CopiesOf(Hints));
    if (HelperCount > 0) {
      // The helpers have run ahead past the link by then; the copy of f11
      // may itself have found the disk already full of those after it.
      plat::posix::AwaitPrepared(Hints[11].Source, Hints[11].Target);
    }
    int Copied = 0;
    for (const plat::TCopyHint& Hint : Hints) {
      if (!plat::FileCopy(Hint.Source, Hint.Target, true)) {
        Error = plat::LastError();
        break;
      }
      ++Copied;
    }
    plat::ResetState();
    plat::posix::SetHelperCount(0);
    return Copied;
  };
  int SequentialError = 0;
  const int Sequential = CopiesThatFit(0, SequentialError);
  if (Sequential < 0) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  // The disk takes more than f10 and fewer than all.
  ASSERT_GT(Sequential, 11);
  ASSERT_LT(Sequential, 40);
  int AheadError = 0;
  EXPECT_EQ(CopiesThatFit(Helpers, AheadError), Sequential);
  EXPECT_EQ(AheadError, SequentialError);
}

} // namespace
