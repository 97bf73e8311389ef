// Everything the POSIX backend remembers between calls is forgotten by
// ResetState: a run's worth of calls leaves each thing registered holding
// something, and the reset leaves none. A cache that registers and that
// these calls do not fill fails here until they do.
#include "platform/platform.h"
#include "platform/posix/base/helpers.h"
#include "platform/remembered.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::set<std::string> Holding(bool Holds) {
  std::set<std::string> Names;
  for (const plat::TRemembered* Thing : plat::EverythingRemembered()) {
    if (Thing->Holds() == Holds) {
      Names.insert(Thing->Name);
    }
  }
  return Names;
}

TEST(State, EveryCacheARunFillsIsForgotten) {
  plat::ResetState();
  plat::posix::SetHelperCount(2);
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "one");
  fx::MakeDirs(Dir / "two");
  std::vector<plat::TCopyHint> Hints;
  for (int I = 0; I < 20; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "f%02d", I);
    fx::WriteFile(Dir / "one/" + Name, Name);
    Hints.push_back({fx::Internal(Dir / "one/" + Name), fx::Internal(Dir / "two/" + Name)});
  }
  fx::WriteFile(Dir / "two/f01", "older");
  Hints[1].Replaces = true;
  plat::SetLeftoverRemoval(true);
  plat::LocalTimeOfDay();
  {
    // A walk read ahead, the listings of both trees, a name looked for in
    // another letter case, the planned copies, one of them made and made
    // again over the first (by way of a temporary name), and one made
    // ahead over a file.
    const plat::TListingAhead Ahead =
        plat::ListTreeAhead(fx::Internal(Dir / "one") + "\\*.*", plat::faAnyFile, {});
    plat::TSearchRec Rec;
    for (const char* Search : {"one\\*.*", "two\\*.*", "one\\F03"}) {
      ASSERT_EQ(plat::FindFirst(fx::Internal(Dir.Path()) + "\\" + Search, plat::faAnyFile, Rec), 0)
          << Search;
      plat::FindClose(Rec);
    }
    std::size_t Next = 0;
    const plat::TCopyPlan Plan = plat::PlanCopies([&](plat::TCopyHint& Hint) {
      if (Next == Hints.size()) {
        return false;
      }
      Hint = Hints[Next++];
      return true;
    });
    ASSERT_TRUE(plat::FileCopy(Hints[0].Source, Hints[0].Target, true));
    ASSERT_TRUE(plat::FileCopy(Hints[0].Source, Hints[0].Target, false));
    ASSERT_TRUE(plat::FileCopy(Hints[1].Source, Hints[1].Target, false));
    EXPECT_EQ(Holding(false), std::set<std::string>{});
    plat::ResetState();
    EXPECT_EQ(Holding(true), std::set<std::string>{});
  }
  plat::posix::SetHelperCount(0);
}

} // namespace
