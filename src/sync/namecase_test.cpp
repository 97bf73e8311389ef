// Temporary names for a letter-case correction: where the probing starts and
// what counts as taken.
#include "sync/namecase.h"

#include "platform/platform.h"
#include "platform/rtl.h"
#include "support/fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::uint64_t TenthsOfDay() {
  const plat::TLocalTime Now = plat::LocalTimeOfDay();
  return std::uint64_t{Now.Hour} * 36000 + std::uint64_t{Now.Minute} * 600 +
         std::uint64_t{Now.Second} * 10 + Now.Milliseconds / 100;
}

std::string TempName(std::uint64_t Seed) {
  return "MV" + rtl::IntToHex(Seed, 6) + ".$$$";
}

// Names from the time of day on are taken by a file, a hidden file and a
// directory in turn; the first free one after them is the answer.
TEST(MakeTempName, StartsAtTheTimeOfDayAndPassesOverEveryTakenName) {
  fx::TTempDir Dir;
  constexpr std::uint64_t Taken = 30; // three seconds' worth
  const std::uint64_t Start = TenthsOfDay();
  for (std::uint64_t Seed = Start; Seed < Start + Taken; ++Seed) {
    const std::string Path = Dir / TempName(Seed);
    switch (Seed % 3) {
    case 0:
      fx::WriteFile(Path, "");
      break;
    case 1:
      fx::WriteFile(Path, "");
      fx::SetDosAttrib(Path, "0x22");
      break;
    default:
      fx::MakeDirs(Path);
    }
  }
  const std::string Name = MakeTempName(fx::Internal(Dir.Path()), "MV");
  const std::uint64_t End = TenthsOfDay();
  const std::string Prefix = fx::Internal(Dir.Path()) + "\\";
  ASSERT_EQ(Name.substr(0, Prefix.size()), Prefix);
  if (End >= Start && End < Start + Taken) {
    EXPECT_EQ(Name, Prefix + TempName(Start + Taken));
  } else {
    // The clock went past the taken names (or past midnight) meanwhile.
    EXPECT_EQ(Name.size(), Prefix.size() + 12) << Name;
  }
  EXPECT_FALSE(fx::Exists(Dir / Name.substr(Prefix.size())));
}

} // namespace
