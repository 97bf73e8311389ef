// The local time of day and the languages, as the system gives them.

#include "platform/platform.h"

#include <windows.h>

namespace plat {

TLocalTime LocalTimeOfDay() {
  SYSTEMTIME Now{};
  GetLocalTime(&Now);
  TLocalTime Result;
  Result.Hour = Now.wHour;
  Result.Minute = Now.wMinute;
  Result.Second = Now.wSecond;
  Result.Milliseconds = Now.wMilliseconds;
  return Result;
}

std::uint16_t UserLanguage() {
  return GetUserDefaultLangID();
}

std::uint16_t SystemLanguage() {
  return GetSystemDefaultLangID();
}

} // namespace plat
