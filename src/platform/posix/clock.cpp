// The local time of day, with the run's one offset from UTC (localtime.h).

#include "platform/platform.h"
#include "platform/posix/localtime.h"

#include <ctime>

namespace plat {

TLocalTime LocalTimeOfDay() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  const posix::TClockTime Clock = posix::LocalClockTime(Now.tv_sec);
  TLocalTime Result;
  Result.Hour = Clock.Hour;
  Result.Minute = Clock.Minute;
  Result.Second = Clock.Second;
  Result.Milliseconds = static_cast<unsigned>(Now.tv_nsec / 1000000);
  return Result;
}

} // namespace plat
