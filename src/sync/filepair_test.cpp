// The comparison of packed DOS date-times, and the values the scanner never
// delivers but the comparison must still reject; which attribute bits start
// the attribute step.
#include "sync/filepair.h"

#include "platform/platform.h"
#include "platform/rtl.h"
#include "support/fixture.h"
#include "sync/labels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Date in the high half (years since 1980, month, day), time in the low half
// (hours, minutes, seconds / 2).
constexpr std::uint32_t Pack(unsigned Year, unsigned Month, unsigned Day, unsigned Hour,
                             unsigned Minute, unsigned TwoSeconds) {
  return ((Year - 1980) << 25) | (Month << 21) | (Day << 16) | (Hour << 11) | (Minute << 5) |
         TwoSeconds;
}

TEST(CompareFileDates, OrdersInstantsWithTwoSecondSteps) {
  struct TCase {
    std::uint32_t A;
    std::uint32_t B;
    std::int32_t Expected;
  };
  const TCase Cases[] = {
      {Pack(2020, 9, 13, 12, 26, 20), Pack(2020, 9, 13, 12, 26, 20), 0},
      {Pack(2020, 9, 13, 12, 26, 21), Pack(2020, 9, 13, 12, 26, 20), 1},
      {Pack(2020, 9, 13, 12, 26, 20), Pack(2020, 9, 13, 12, 26, 21), -1},
      {Pack(2019, 12, 31, 23, 59, 29), Pack(2020, 1, 1, 0, 0, 0), -1},
      {Pack(2024, 2, 29, 0, 0, 0), Pack(2024, 2, 28, 23, 59, 29), 1},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(CompareFileDates(Case.A, Case.B), Case.Expected)
        << std::hex << Case.A << " " << Case.B;
  }
}

// An invalid half raises the conversion error, the date checked first, and
// either argument may be the invalid one, or both, as the same word.
TEST(CompareFileDates, RaisesForAnInvalidDateOrTime) {
  const std::uint32_t Valid = Pack(2020, 9, 13, 12, 0, 0);
  struct TCase {
    std::uint32_t A;
    std::uint32_t B;
    std::string Message;
  };
  const TCase Cases[] = {
      {Pack(2020, 9, 13, 12, 0, 30), Valid, "Invalid argument to time encode"},
      {Valid, Pack(2020, 9, 13, 24, 0, 0), "Invalid argument to time encode"},
      {Pack(2020, 13, 1, 0, 0, 0), Valid, "Invalid argument to date encode"},
      {Valid, Pack(2023, 2, 29, 0, 0, 0), "Invalid argument to date encode"},
      {Pack(2020, 0, 1, 25, 0, 31), Valid, "Invalid argument to date encode"},
      {Pack(2023, 2, 29, 0, 0, 0), Pack(2023, 2, 29, 0, 0, 0), "Invalid argument to date encode"},
  };
  for (const auto& Case : Cases) {
    try {
      CompareFileDates(Case.A, Case.B);
      ADD_FAILURE() << "no error for " << std::hex << Case.A << " " << Case.B;
    } catch (const rtl::EConvertError& Error) {
      EXPECT_EQ(Error.Message(), Case.Message) << std::hex << Case.A << " " << Case.B;
    }
  }
}

// Two files of the same time and size whose words differ: the step runs
// only for a bit both can hold, or one outside those it writes.
TEST(SyncFilePair, OnlyBitsBothFilesCanHoldStartTheAttributeStep) {
  constexpr std::uint32_t All = plat::faSettable;
  constexpr std::uint32_t NoTexts = plat::faReadOnly;        // no extended attributes
  constexpr std::uint32_t NoModes = All & ~plat::faReadOnly; // no permissions
  const struct {
    const char* What;
    std::uint32_t SourceAttr, SourceKept, TargetAttr, TargetKept;
    bool Step;
  } Cases[] = {
      {"archive, both hold it", 0x20, All, 0x00, All, true},
      {"archive, the target cannot clear it", 0x00, All, 0x20, NoTexts, false},
      {"hidden, the source cannot hold it", 0x20, NoTexts, 0x22, All, false},
      {"read-only, both hold it", 0x01, NoTexts, 0x00, All, true},
      {"read-only, the target has no permissions", 0x01, All, 0x00, NoModes, false},
      {"system, the target is a link", 0x04, All, 0x00, 0, false},
      {"a bit outside those written counts", 0x08, 0, 0x00, 0, true},
      {"the same word", 0x23, All, 0x23, All, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    fx::TTempDir Dir;
    fx::MakeDirs(Dir / "one");
    fx::MakeDirs(Dir / "two");
    fx::WriteFile(Dir / "one/a", "same");
    fx::WriteFile(Dir / "two/a", "same");
    const std::uint32_t Time = Pack(2020, 9, 13, 12, 0, 0);
    // Quiet, and names alike: only the result tells whether the step ran.
    const TDirEntry Source{
        fx::Internal(Dir / "one/a"), Case.SourceAttr, Time, 4, Case.SourceKept, {4, 0, 1}};
    const TDirEntry Target{
        fx::Internal(Dir / "two/a"), Case.TargetAttr, Time, 4, Case.TargetKept, {4, 0, 2}};
    EXPECT_EQ(SyncFilePair(Source, Target, "a", smMasterSlave, false, true, false, Dir1Labels,
                           Dir2Labels),
              Case.Step);
  }
}

} // namespace
