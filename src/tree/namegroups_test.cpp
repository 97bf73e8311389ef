#include "tree/namegroups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A name takes in what lies below it, at a backslash and in any letter case,
// never a name that only begins like it; a directory above it holds it.
TEST(NameGroups, ANameTakesInWhatLiesBelowItAndItsDirectoriesHoldIt) {
  TNameGroups Groups;
  AddNameGroup(Groups, "lib\\Sys");
  AddNameGroup(Groups, "lib\\sys\\cdefs.ph"); // below a name already there
  EXPECT_EQ(Groups.Names.size(), 1U);

  struct TCase {
    std::string Relative;
    bool Is;
    bool In;
    bool Holds;
  };
  const std::vector<TCase> Cases = {
      {"lib\\Sys", true, true, false},
      {"LIB\\SYS", true, true, false},
      {"lib\\sys\\a.pm", false, true, false},
      {"lib\\SYS\\x\\y", false, true, false},
      {"lib\\System", false, false, false},
      {"lib\\Sy", false, false, false},
      {"lib", false, false, true},
      {"Lib", false, false, true},
      {"lib\\Sys.pm", false, false, false},
      {"other\\Sys", false, false, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Relative);
    EXPECT_EQ(IsNameGroup(Groups, Case.Relative), Case.Is);
    EXPECT_EQ(InNameGroup(Groups, Case.Relative), Case.In);
    EXPECT_EQ(HoldsNameGroup(Groups, Case.Relative), Case.Holds);
  }
  EXPECT_FALSE(InNameGroup(TNameGroups{}, "lib\\Sys"));
}

} // namespace
