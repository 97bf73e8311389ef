// Local times on the POSIX backend: one offset from UTC for the whole run,
// whatever the offset of each instant, and every time the host can hold
// clamped into the range of a packed DOS date-time.
#include "platform/posix/text/localtime.h"
#include "platform/posix/text/zone_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr std::uint32_t Packed(unsigned Year, unsigned Month, unsigned Day, unsigned Hour,
                               unsigned Minute, unsigned Second) {
  return ((Year - 1980) << 25) | (Month << 21) | (Day << 16) | (Hour << 11) | (Minute << 5) |
         (Second / 2);
}

std::uint32_t Pack(std::int64_t Seconds) {
  return plat::posix::PackDosTime(timespec{static_cast<std::time_t>(Seconds), 0});
}

unsigned HourOf(std::uint32_t Packed) {
  return (Packed >> 11) & 31u;
}

unsigned MinuteOfDay(std::uint32_t Packed) {
  return HourOf(Packed) * 60 + ((Packed >> 5) & 63u);
}

constexpr std::uint32_t First = Packed(1980, 1, 1, 0, 0, 0);
constexpr std::uint32_t Last = Packed(2107, 12, 31, 23, 59, 58);

// In a zone with summer time, a time in January and one in July get the same
// offset, and the two times of the hour repeated at the end of summer time
// keep their order and their distance.
TEST(LocalTime, EveryTimeOfARunGetsTheOneOffset) {
  if (!zone::KnowsBerlin()) {
    GTEST_SKIP() << zone::NoBerlin;
  }
  const zone::TZoneScope Zone("Europe/Berlin");
  const std::uint32_t January = Pack(1673784000); // 2023-01-15 12:00:00 UTC
  const std::uint32_t July = Pack(1689422400);    // 2023-07-15 12:00:00 UTC
  EXPECT_EQ(HourOf(January), HourOf(July));
  EXPECT_TRUE(HourOf(January) == 13 || HourOf(January) == 14) << HourOf(January);
  // 2023-10-29 00:50 and 01:10 UTC: in Berlin's time of each instant the
  // later one reads 02:10, forty minutes before the earlier one's 02:50.
  const std::uint32_t Earlier = Pack(1698540600);
  const std::uint32_t Later = Pack(1698540600 + 1200);
  EXPECT_GT(Later, Earlier);
  EXPECT_EQ(MinuteOfDay(Later) - MinuteOfDay(Earlier), 20u);
}

// The offset is taken at the first conversion and kept, though the zone
// changes, until ResetState.
TEST(LocalTime, TheOffsetIsTakenOnceUntilResetState) {
  zone::TZoneScope Zone("UTC");
  const std::int64_t Noon = 1700049600; // 2023-11-15 12:00:00 UTC
  EXPECT_EQ(Pack(Noon), Packed(2023, 11, 15, 12, 0, 0));
  fx::SetEnv("TZ", std::string("XST-9"));
  EXPECT_EQ(Pack(Noon), Packed(2023, 11, 15, 12, 0, 0));
  EXPECT_EQ(plat::posix::UtcOffset(), 0);
  plat::ResetState();
  EXPECT_EQ(Pack(Noon), Packed(2023, 11, 15, 21, 0, 0));
  EXPECT_EQ(plat::posix::UtcOffset(), 9 * 3600);
  const plat::TLocalTime Now = plat::LocalTimeOfDay();
  const std::time_t Utc = std::time(nullptr);
  // The time of day goes by the same offset (unless the hour turned between
  // the two readings).
  EXPECT_TRUE(Now.Hour == (Utc / 3600 + 9) % 24 || Now.Hour == (Utc / 3600 + 10) % 24) << Now.Hour;
}

// Times outside 1980 .. 2107 in local time are clamped to those bounds, up
// to the ends of what the host can hold (2^62 seconds on tmpfs and btrfs).
TEST(LocalTime, TimesOutsideThePackedRangeAreClampedToItsBounds) {
  struct TRow {
    const char* Zone;
    std::int64_t Seconds;
    std::uint32_t Expected;
  };
  const TRow Rows[] = {
      {"UTC", 315532800, First},                              // 1980-01-01 00:00:00
      {"UTC", 315532799, First},                              // one second before
      {"UTC", 4354819199, Packed(2107, 12, 31, 23, 59, 58)},  // the last second
      {"UTC", 4354819200, Last},                              // 2108-01-01
      {"UTC", 2000000000, Packed(2033, 5, 18, 3, 33, 20)},    // in range
      {"UTC", 0, First},                                      // mtime 0
      {"UTC", -1, First},                                     // before 1970
      {"UTC", std::int64_t{1} << 62, Last},                   // tmpfs, btrfs
      {"UTC", INT64_MAX, Last},                               // the ends of time_t
      {"UTC", INT64_MIN, First},                              //
      {"XST-9", INT64_MAX, Last},                             // the offset added
      {"XST+9", INT64_MIN, First},                            // and taken away
      {"XST-9", 315532800 - std::int64_t{9} * 3600, First},   // 1980 local
      {"XST+9", 4354819199 + std::int64_t{9} * 3600, Last},   // 2107 local
      {"XST+9", 315532800, First},                            // 1979 local
      {"XST-9", 1700000001, Packed(2023, 11, 15, 7, 13, 20)}, // east of UTC
  };
  zone::TZoneScope Zone("UTC");
  for (const TRow& Row : Rows) {
    Zone.Set(Row.Zone);
    EXPECT_EQ(Pack(Row.Seconds), Row.Expected) << Row.Zone << " " << Row.Seconds;
  }
}

} // namespace
