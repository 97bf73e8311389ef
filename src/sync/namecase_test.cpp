// Temporary names for a letter-case correction: the seed a time of day gives,
// its written form, and what counts as taken.
#include "sync/namecase.h"

#include "platform/platform.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MakeTempName, TheSeedIsTheTimeOfDayInTenthsOfASecond) {
  fx::TTempDir Dir;
  const std::string Prefix = fx::Internal(Dir.Path()) + "\\";
  const struct {
    plat::TLocalTime Now; // hour, minute, second, milliseconds
    const char* Name;
  } Cases[] = {
      {{0, 0, 0, 0}, "MV000000.$$$"},
      {{0, 0, 0, 99}, "MV000000.$$$"}, // a started tenth does not count
      {{0, 0, 0, 100}, "MV000001.$$$"},
      {{0, 0, 1, 0}, "MV00000A.$$$"},
      {{0, 1, 0, 0}, "MV000258.$$$"},
      {{1, 0, 0, 0}, "MV008CA0.$$$"},
      {{1, 2, 3, 456}, "MV009172.$$$"},
      {{23, 59, 59, 999}, "MV0D2EFF.$$$"},
  };
  for (const auto& Case : Cases) {
    const plat::TLocalTime& T = Case.Now;
    const std::string When = std::to_string(T.Hour) + ":" + std::to_string(T.Minute) + ":" +
                             std::to_string(T.Second) + "." + std::to_string(T.Milliseconds);
    EXPECT_EQ(MakeTempName(fx::Internal(Dir.Path()), "MV", T), Prefix + Case.Name) << When;
  }
}

TEST(MakeTempName, TheNameIsBuiltInTheNormalisedDirectoryWithThePrefix) {
  fx::TTempDir Dir;
  fx::MakeDirs(Dir / "sub");
  const std::string Root = fx::Internal(Dir.Path());
  const plat::TLocalTime Now{1, 2, 3, 456};
  EXPECT_EQ(MakeTempName(Root + "\\sub\\", "MV", Now), Root + "\\sub\\MV009172.$$$");
  EXPECT_EQ(MakeTempName(Root + "\\sub", "MV", Now), Root + "\\sub\\MV009172.$$$");
  EXPECT_EQ(MakeTempName(Root + "\\sub\\.\\..\\sub", "XY", Now), Root + "\\sub\\XY009172.$$$");
}

// The names from the seed on are taken by a file, a file of another letter
// case, a hidden read-only file and a directory; the seed passes each of them
// (and the carry into the next digit) and stops at the first free name.
TEST(MakeTempName, PassesOverEveryTakenNameOneByOne) {
  fx::TTempDir Dir;
  fx::WriteFile(Dir / "MV0D2EFE.$$$", "");
  fx::WriteFile(Dir / "mv0d2eff.$$$", "");
  fx::WriteFile(Dir / "MV0D2F00.$$$", "");
  if (fx::KeepsStoredAttributes(Dir.Path())) {
    fx::SetAttributes(Dir / "MV0D2F00.$$$", fx::atHidden | fx::atSystem | fx::atReadOnly);
  } else {
    fx::SetAttributes(Dir / "MV0D2F00.$$$", fx::atReadOnly | fx::atArchive);
  }
  fx::MakeDirs(Dir / "MV0D2F01.$$$");
  // Taken names beyond the first free one do not matter.
  fx::MakeDirs(Dir / "MV0D2F03.$$$");

  const std::string Prefix = fx::Internal(Dir.Path()) + "\\";
  // 23:59:59.8 is the seed 0x0D2EFE.
  EXPECT_EQ(MakeTempName(fx::Internal(Dir.Path()), "MV", {23, 59, 59, 800}),
            Prefix + "MV0D2F02.$$$");
  // Probing takes nothing: the same call gives the same name.
  EXPECT_EQ(MakeTempName(fx::Internal(Dir.Path()), "MV", {23, 59, 59, 800}),
            Prefix + "MV0D2F02.$$$");
  EXPECT_FALSE(fx::Exists(Dir / "MV0D2F02.$$$"));
}

} // namespace
