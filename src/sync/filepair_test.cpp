// The comparison of packed DOS date-times, and the values the scanner never
// delivers but the comparison must still reject.
#include "sync/filepair.h"

#include "platform/rtl.h"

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
// either argument may be the invalid one.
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

} // namespace
