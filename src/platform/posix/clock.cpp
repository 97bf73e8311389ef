// The local time of day, with the run's one offset from UTC (localtime.h),
// and the languages, from the locale environment (locale.h).

#include "platform/platform.h"
#include "platform/posix/text/locale.h"
#include "platform/posix/text/localtime.h"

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

std::uint16_t UserLanguage() {
  return posix::LanguageOfMessages();
}

// There is no separate system language here: the process's locale stands for
// both.
std::uint16_t SystemLanguage() {
  return posix::LanguageOfMessages();
}

} // namespace plat
