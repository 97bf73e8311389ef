// A time zone for the life of a test: TZ set, and the backend made to take
// its offset from UTC afresh both when the zone is set and when the test's
// own zone is back, so that no other test sees the zone of this one.
#pragma once

#include "platform/platform.h"
#include "support/fixture.h"

#include <ctime>
#include <string>

namespace zone {

class TZoneScope {
public:
  explicit TZoneScope(const std::string& Zone) : Env({{"TZ", Zone}}) { plat::ResetState(); }
  void Set(const std::string& Zone) {
    Env.Set("TZ", Zone);
    plat::ResetState();
  }

private:
  // Destroyed last: the offset is forgotten after TZ has been put back.
  struct TForget {
    TForget() = default;
    TForget(const TForget&) = delete;
    TForget& operator=(const TForget&) = delete;
    ~TForget() { plat::ResetState(); }
  } Forget;
  fx::TEnvScope Env;
};

// Whether the host knows the zone Europe/Berlin (the time zone data is
// installed): its offset in January is one hour east of UTC.
inline bool KnowsBerlin() {
  const fx::TEnvScope Env({{"TZ", std::string("Europe/Berlin")}});
  const std::time_t January = 1673784000; // 2023-01-15 12:00:00 UTC
  tm Local{};
  return localtime_r(&January, &Local) != nullptr && Local.tm_gmtoff == 3600;
}
inline constexpr const char* NoBerlin =
    "the host has no time zone data for Europe/Berlin (tzdata is not installed)";

} // namespace zone
