// Whether listings may settle what interrupted copies and renames left
// (platform.h: SetLeftoverRemoval), for both backends. It is set on the program's thread
// and may be read on any (a listing read ahead on a helper thread too), so
// it is an atomic: a listing sees the last value set before it started.
#pragma once

namespace plat {

// Whether removal is allowed now.
bool LeftoverRemovalAllowed();

} // namespace plat
