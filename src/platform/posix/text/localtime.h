// Local time as the Windows calls give it: every time of a run is converted
// with the one offset from UTC that is in force when the run first needs it,
// not with the offset of each instant. Two times keep their order (and their
// distance) across a change to or from summer time.
#pragma once

#include <cstdint>
#include <ctime>

namespace plat::posix {

// Seconds east of UTC, taken from the time zone at the first call and kept
// until ForgetUtcOffset. Safe to call from several threads at once.
long UtcOffset();
// Has the next UtcOffset take the offset afresh (ResetState).
void ForgetUtcOffset() noexcept;

// mtime in local time as a packed DOS date-time, clamped to 1980-01-01
// 00:00:00 .. 2107-12-31 23:59:58.
std::uint32_t PackDosTime(const timespec& Time);

// The time of day of Seconds (since 1970, UTC) in local time: hours,
// minutes and seconds.
struct TClockTime {
  unsigned Hour = 0;
  unsigned Minute = 0;
  unsigned Second = 0;
};
TClockTime LocalClockTime(std::time_t Seconds);

} // namespace plat::posix
