// The local time of day.

#include "platform/platform.h"

#include <ctime>

namespace plat {

TLocalTime LocalTimeOfDay() {
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  tm Local{};
  localtime_r(&Now.tv_sec, &Local);
  TLocalTime Result;
  Result.Hour = static_cast<unsigned>(Local.tm_hour);
  Result.Minute = static_cast<unsigned>(Local.tm_min);
  Result.Second = static_cast<unsigned>(Local.tm_sec > 59 ? 59 : Local.tm_sec);
  Result.Milliseconds = static_cast<unsigned>(Now.tv_nsec / 1000000);
  return Result;
}

} // namespace plat
