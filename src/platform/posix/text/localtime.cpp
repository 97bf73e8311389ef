/*
 * Turns UTC seconds into local time with one cached offset, then packs date and clock into 32 bits
 * or splits out hour, minute and second. Both conversions go through LocalSeconds, which asks
 * UtcOffset; the first call, or the first after ForgetUtcOffset, reads the zone under a mutex, and
 * later ones need only two atomics. Dates are worked out by arithmetic, without the C library.
 */
#include "platform/posix/text/localtime.h"
#include "platform/remembered.h"

#include <atomic>
#include <mutex>

namespace plat::posix {

namespace {

constexpr std::int64_t SecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t Year, unsigned Month, unsigned Day) {
  // Years are counted from March, so that a leap day falls at the end. 1980-01-01 is taken as
  // month 10 of 1979 and gives day 3652.
  Year -= Month <= 2 ? 1 : 0;
  // Division rounds toward zero; the shift by 399 makes it round down for negative years, so
  // YearOfEra stays within 0 to 399.
  const std::int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
  const auto YearOfEra = static_cast<unsigned>(Year - Era * 400);
  const unsigned DayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + static_cast<std::int64_t>(DayOfEra) - 719468;
}

struct TCivil {
  std::int64_t Year;
  unsigned Month;
  unsigned Day;
};

constexpr TCivil CivilFromDays(std::int64_t Days) {
  Days += 719468;
  const std::int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const auto DayOfEra = static_cast<unsigned>(Days - Era * 146097);
  const unsigned YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const unsigned MonthIndex = (5 * DayOfYear + 2) / 153;
  const unsigned Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
  const unsigned Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  const std::int64_t Year = static_cast<std::int64_t>(YearOfEra) + Era * 400;
  return {Month <= 2 ? Year + 1 : Year, Month, Day};
}

// The range of a packed DOS date-time, in local seconds since 1970.
constexpr std::int64_t FirstDosSecond = DaysFromCivil(1980, 1, 1) * SecondsPerDay;
// The last second is 86398, not 86399, because the packed form counts seconds in twos.
constexpr std::int64_t LastDosSecond = DaysFromCivil(2107, 12, 31) * SecondsPerDay + 86398;

// Seconds since 1970 of local time, saturated at both ends of the range of
// std::int64_t so that no time the host can hold overflows.
std::int64_t LocalSeconds(std::int64_t Seconds) {
  const std::int64_t Offset = UtcOffset();
  // Compared before adding, since signed overflow is undefined; the subtraction itself cannot
  // overflow with a positive offset.
  if (Offset > 0 && Seconds > INT64_MAX - Offset) {
    return INT64_MAX;
  }
  if (Offset < 0 && Seconds < INT64_MIN - Offset) {
    return INT64_MIN;
  }
  return Seconds + Offset;
}

std::mutex TakeMutex;
std::atomic<bool> Taken{false};
std::atomic<long> Offset{0};

long OffsetNow() {
  // The zone may have been changed (TZ) since the C library last read it.
  tzset();
  const std::time_t Now = std::time(nullptr);
  tm Local{};
  if (localtime_r(&Now, &Local) == nullptr) {
    return 0;
  }
  return Local.tm_gmtoff;
}

} // namespace

long UtcOffset() {
  if (Taken.load(std::memory_order_acquire)) {
    return Offset.load(std::memory_order_relaxed);
  }
  std::lock_guard<std::mutex> Lock(TakeMutex);
  // Checked again under the lock: another thread may have taken the offset while this one waited.
  if (!Taken.load(std::memory_order_relaxed)) {
    Offset.store(OffsetNow(), std::memory_order_relaxed);
    // Stored after Offset, with release, so that a thread that sees true on the path without the
    // lock also sees the offset.
    Taken.store(true, std::memory_order_release);
  }
  return Offset.load(std::memory_order_relaxed);
}

void ForgetUtcOffset() noexcept {
  std::lock_guard<std::mutex> Lock(TakeMutex);
  Taken.store(false, std::memory_order_release);
}

namespace {

const TRemembered OffsetRemembered("the offset from UTC", ForgetUtcOffset,
                                   []() noexcept { return Taken.load(); });

} // namespace

std::uint32_t PackDosTime(const timespec& Time) {
  std::int64_t Local = LocalSeconds(Time.tv_sec);
  if (Local < FirstDosSecond) {
    Local = FirstDosSecond;
  } else if (Local > LastDosSecond) {
    Local = LastDosSecond;
  }
  // After the clamp Local is positive, so plain division and remainder are right here, and Year
  // below fits its seven bits (0 to 127).
  const std::int64_t Days = Local / SecondsPerDay;
  const auto OfDay = static_cast<unsigned>(Local % SecondsPerDay);
  const TCivil Date = CivilFromDays(Days);
  const auto Year = static_cast<std::uint32_t>(Date.Year - 1980);
  const std::uint32_t PackedDate = (Year << 9) | (Date.Month << 5) | Date.Day;
  const std::uint32_t PackedClock =
      ((OfDay / 3600) << 11) | ((OfDay / 60 % 60) << 5) | (OfDay % 60 / 2);
  return (PackedDate << 16) | PackedClock;
}

TClockTime LocalClockTime(std::time_t Seconds) {
  const std::int64_t Local = LocalSeconds(Seconds);
  // The remainder is negative before 1970: -1 becomes 86399, which is 23:59:59.
  std::int64_t OfDay = Local % SecondsPerDay;
  if (OfDay < 0) {
    OfDay += SecondsPerDay;
  }
  const auto Of = static_cast<unsigned>(OfDay);
  return {Of / 3600, Of / 60 % 60, Of % 60};
}

} // namespace plat::posix
